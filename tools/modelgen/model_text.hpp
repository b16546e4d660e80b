// Writers of model files in the library's text formats: the main model
// coefficient file and the SM and GSM rotation coefficient files. Used by the
// model generators, the benchmarks and the tests.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tmodel.h"

namespace orvik::modelgen {

// The ten numbers of one internal coefficient line: g, h, gs, hs, gss, hss,
// gsss, hsss for degree n and order m.
using CoeffLine = std::array<double, 8>;

struct MainContent {
  std::optional<double> epoch = 2005.0;
  std::optional<std::array<double, 2>> imfby;
  std::optional<double> sm_fac;
  std::optional<int> sm_deg;  // SM-Ext degree; values from sm
  std::vector<double> sm;     // up to 15 values in index order
  std::optional<int> gsm_deg; // GSM-Ex degree; values from gsm
  std::vector<double> gsm;
  int deg_int = 3, deg_1st = 3, deg_2nd = 0, deg_3rd = 0;
  // Coefficients of (n, m); default: a decaying deterministic pattern.
  std::function<CoeffLine(int, int)> coeff;
};

inline CoeffLine default_coeff(int n, int m) {
  const double scale = 30000.0 / (n * n * n);
  return {scale * (1.0 + 0.1 * m),
          m ? scale * (0.5 - 0.05 * m) : 0.0,
          10.0 / n,
          m ? -5.0 / n : 0.0,
          1.0 / n,
          m ? 0.5 / n : 0.0,
          0.1 / n,
          m ? -0.05 / n : 0.0};
}

inline std::string ext_block(const char *code, int deg, const std::vector<double> &v) {
  std::ostringstream out;
  out.precision(17);
  out << code << "\n" << deg << "\n";
  int k = 0;
  for (int n = 1; n <= deg && n <= 3; ++n) {
    for (int i = 0; i <= 2 * n; ++i, ++k)
      out << (k < static_cast<int>(v.size()) ? v[k] : 0.0) << ' ';
    out << "\n";
  }
  return out.str();
}

inline std::string main_file_text(const MainContent &s) {
  std::ostringstream out;
  out.precision(17);
  out << "# orvik test model\n";
  if (s.epoch) out << "Epoch:\n" << *s.epoch << "\n";
  if (s.imfby) out << "IMF-By\n" << (*s.imfby)[0] << ' ' << (*s.imfby)[1] << "\n";
  if (s.sm_fac) out << "SM-Fac\n" << *s.sm_fac << "\n";
  if (s.sm_deg) out << ext_block("SM-Ext", *s.sm_deg, s.sm);
  if (s.gsm_deg) out << ext_block("GSM-Ex", *s.gsm_deg, s.gsm);
  out << "Intern  internal field\n";
  out << "   deg_int deg_1st deg_2nd deg_3rd\n";
  out << s.deg_int << ' ' << s.deg_1st << ' ' << s.deg_2nd << ' ' << s.deg_3rd << "\n";
  out << "  n  m      g      h     gs     hs    gss    hss   gsss   hsss\n";
  out << "---------------------------------------------------------------\n";
  auto coeff = s.coeff ? s.coeff : std::function<CoeffLine(int, int)>(default_coeff);
  for (int n = 1; n <= s.deg_int; ++n)
    for (int m = 0; m <= n; ++m) {
      CoeffLine c = coeff(n, m);
      out << n << ' ' << m;
      for (double v : c)
        out << ' ' << v;
      out << "\n";
    }
  return out.str();
}

// SM rotation file; value(n, msm, mgeo, md).
inline std::string sm_file_text(int deg_ext, int deg_day,
                                const std::function<double(int, int, int, int)> &value) {
  std::ostringstream out;
  out.precision(17);
  out << "SM rotation coefficients (test)\n" << deg_ext << ' ' << deg_day << "   deg_ext deg_day\n";
  out << "fday = days since 2000-01-01T00:00 UT\n   n  msm mgeo   md   c\n";
  for (int n = 1; n <= deg_ext; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -deg_day; md <= deg_day; ++md)
          out << n << ' ' << i2m(i1) << ' ' << i2m(i2) << ' ' << md << ' '
              << value(n, i2m(i1), i2m(i2), md) << "\n";
  return out.str();
}

// GSM rotation file; value(n, mgsm, mgeo, md, ma).
inline std::string gsm_file_text(int deg_ext, int deg_day, int deg_ann,
                                 const std::function<double(int, int, int, int, int)> &value) {
  std::ostringstream out;
  out.precision(17);
  out << "GSM rotation coefficients (test)\n"
      << deg_ext << ' ' << deg_day << ' ' << deg_ann << "   deg_ext deg_day deg_ann\n";
  out << "fday = days since 2000-01-01T00:00 UT\n   n mgsm mgeo   md   c(ma)\n";
  for (int n = 1; n <= deg_ext; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -deg_day; md <= deg_day; ++md) {
          out << n << ' ' << i2m(i1) << ' ' << i2m(i2) << ' ' << md;
          for (int ma = -deg_ann; ma <= deg_ann; ++ma)
            out << ' ' << value(n, i2m(i1), i2m(i2), md, ma);
          out << "\n";
        }
  return out.str();
}

// Identity rotation: 1 where the orders agree and every harmonic is 0.
inline double sm_identity(int, int msm, int mgeo, int md) {
  return (msm == mgeo && md == 0) ? 1.0 : 0.0;
}
inline double gsm_identity(int, int mgsm, int mgeo, int md, int ma) {
  return (mgsm == mgeo && md == 0 && ma == 0) ? 1.0 : 0.0;
}

} // namespace orvik::modelgen
