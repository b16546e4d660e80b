// The bundled example model: its main model file is built from the IGRF-12
// table in data/igrf12-2000-2015.txt. The internal part is IGRF-12 at epoch
// 2005.0; the first, second and third time derivatives of every coefficient
// are those of the cubic through the published values at 2000.0, 2005.0,
// 2010.0 and 2015.0, solved in exact rational arithmetic. The external part
// is illustrative. Header-only; used by orvik-make-example and the tests.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::modelgen {

// An exact rational number p/q with q > 0, kept reduced. The IGRF values and
// the derivatives of the cubic are small, so 64-bit parts are ample; every
// step checks for overflow and reports it instead of wrapping.
struct Rational {
  std::int64_t p = 0, q = 1;

  Rational() = default;
  Rational(std::int64_t num, std::int64_t den = 1) {
    if (den == 0) throw std::domain_error("rational with zero denominator");
    if (den < 0) num = checked_mul(num, -1), den = checked_mul(den, -1);
    const std::int64_t g = std::gcd(num, den);
    p = num / g;
    q = den / g;
  }
  static std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("rational overflow");
    return r;
  }
  static std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("rational overflow");
    return r;
  }
  friend Rational operator+(Rational a, Rational b) {
    const std::int64_t g = std::gcd(a.q, b.q);
    return Rational(checked_add(checked_mul(a.p, b.q / g), checked_mul(b.p, a.q / g)),
                    checked_mul(a.q / g, b.q));
  }
  friend Rational operator-(Rational a, Rational b) {
    return a + Rational(checked_mul(b.p, -1), b.q);
  }
  friend Rational operator*(Rational a, Rational b) {
    const std::int64_t g1 = std::gcd(a.p, b.q), g2 = std::gcd(b.p, a.q);
    const std::int64_t d1 = g1 ? g1 : 1, d2 = g2 ? g2 : 1;
    return Rational(checked_mul(a.p / d1, b.p / d2), checked_mul(a.q / d2, b.q / d1));
  }
  friend Rational operator/(Rational a, Rational b) {
    if (b.p == 0) throw std::domain_error("rational division by zero");
    return a * Rational(b.q, b.p);
  }
  friend bool operator==(Rational a, Rational b) { return a.p == b.p && a.q == b.q; }
  // The double nearest to p/q: both parts are exact doubles below 2^53 and
  // IEEE division rounds correctly.
  double to_double() const {
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    if (p >= exact || -p >= exact || q >= exact) throw std::overflow_error("rational too wide");
    return static_cast<double>(p) / static_cast<double>(q);
  }
};

// Reads a plain decimal number ("-29554.63", "0", "10.3") exactly.
inline Rational parse_decimal(std::string_view s) {
  std::int64_t num = 0, den = 1;
  bool neg = false, dot = false, digit = false;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (num > (INT64_MAX - 9) / 10 || (dot && den > INT64_MAX / 10))
        throw std::overflow_error("decimal too long: " + std::string(s));
      num = num * 10 + (c - '0');
      if (dot) den *= 10;
    } else {
      throw std::invalid_argument("not a decimal number: " + std::string(s));
    }
  }
  if (!digit) throw std::invalid_argument("not a decimal number: " + std::string(s));
  return Rational(neg ? -num : num, den);
}

// Shortest decimal text that reads back (with %lg or strtod) as exactly v.
inline std::string shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// As shortest(), but always with a decimal point or an exponent ("1.0").
inline std::string decimal(double v) {
  std::string s = shortest(v);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// The published epochs of the table and the years from the model epoch.
inline constexpr std::array<int, 4> kIgrfEpochs = {2000, 2005, 2010, 2015};
inline constexpr int kExampleEpoch = 2005;

// One coefficient (g or h of degree n, order m) at the four epochs.
struct IgrfCoeff {
  char gh = 'g';
  int n = 0, m = 0;
  std::array<Rational, 4> value; // at 2000.0, 2005.0, 2010.0, 2015.0
};

struct IgrfTable {
  std::vector<std::string> provenance; // the '#' lines of the table, without "# "
  std::vector<IgrfCoeff> coeffs;       // in the order of the table
  int max_degree = 0;
};

// Reads the table: comment lines starting with '#', one header line starting
// with "g/h", then lines "g|h n m v2000 v2005 v2010 v2015 sv" (the last
// column, the predicted variation after 2015, is not used).
inline IgrfTable parse_igrf_table(const std::string &text) {
  IgrfTable t;
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      std::string_view s(line);
      s.remove_prefix(1);
      if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
      t.provenance.emplace_back(s);
      continue;
    }
    if (line.rfind("g/h", 0) == 0) continue;
    std::istringstream ls(line);
    std::string gh, v[5];
    IgrfCoeff c;
    if (!(ls >> gh >> c.n >> c.m >> v[0] >> v[1] >> v[2] >> v[3] >> v[4]) ||
        (gh != "g" && gh != "h") || c.n < 1 || c.m < 0 || c.m > c.n || (gh == "h" && c.m == 0))
      throw std::runtime_error("IGRF table line " + std::to_string(lineno) + " is malformed");
    c.gh = gh[0];
    for (int k = 0; k < 4; ++k)
      c.value[k] = parse_decimal(v[k]);
    t.max_degree = std::max(t.max_degree, c.n);
    t.coeffs.push_back(c);
  }
  // Every g and h of degrees 1..max_degree exactly once.
  std::map<std::array<int, 3>, int> seen;
  for (const auto &c : t.coeffs)
    ++seen[{c.gh, c.n, c.m}];
  const std::size_t expected = static_cast<std::size_t>(t.max_degree) * (t.max_degree + 2);
  if (seen.size() != t.coeffs.size() || t.coeffs.size() != expected)
    throw std::runtime_error("IGRF table is incomplete or has duplicate coefficients");
  return t;
}

// Value and first three time derivatives at the model epoch, per year.
struct Taylor {
  Rational g, gs, gss, gsss;
  // g + t gs + t^2/2 gss + t^3/6 gsss, exactly.
  Rational at(Rational t) const {
    return g + t * gs + t * t / Rational(2) * gss + t * t * t / Rational(6) * gsss;
  }
};

// The cubic through the values at 2000.0, 2005.0, 2010.0 and 2015.0 as a
// Taylor series about 2005.0. With d1, d2, d3 the differences to the 2005.0
// value at t = -5, 5, 10 years:
//   gss = (d1 + d2)/25, gsss = (d3 - d1 - 3 d2)/125, gs = (6 d2 - 2 d1 - d3)/30.
// The result is checked against the four values in exact arithmetic.
inline Taylor fit_cubic(const std::array<Rational, 4> &v) {
  Taylor s;
  s.g = v[1];
  const Rational d1 = v[0] - v[1], d2 = v[2] - v[1], d3 = v[3] - v[1];
  s.gss = (d1 + d2) / Rational(25);
  s.gsss = (d3 - d1 - Rational(3) * d2) / Rational(125);
  s.gs = (Rational(6) * d2 - Rational(2) * d1 - d3) / Rational(30);
  for (int k = 0; k < 4; ++k)
    if (!(s.at(Rational(kIgrfEpochs[k] - kExampleEpoch)) == v[k]))
      throw std::logic_error("cubic does not pass through the published values");
  return s;
}

// The illustrative external part of the example model.
struct ExampleExternal {
  double sm_q10 = 20.0;                     // SM-Ext degree 1, q10 in nT; q11, s11 = 0
  double sm_fac = 1.0;                      // SM-Fac
  double gsm_q10 = 15.0;                    // GSM-Ex degree 1, q10 in nT; q11, s11 = 0
  double imfby_q11 = 0.2, imfby_s11 = -0.1; // IMF-By, nT per nT
};

// The text of D/orvik-3.1.cof from the text of the IGRF-12 table.
inline std::string example_main_file_text(const std::string &igrf_text,
                                          const ExampleExternal &ext = {}) {
  const IgrfTable t = parse_igrf_table(igrf_text);
  const int deg = t.max_degree;
  // (n, m) -> Taylor series of g and of h (h stays zero for m = 0).
  std::map<std::pair<int, int>, std::array<Taylor, 2>> series;
  for (const auto &c : t.coeffs)
    series[{c.n, c.m}][c.gh == 'h'] = fit_cubic(c.value);

  std::ostringstream out;
  out << "# orvik example model (D/orvik-3.1.cof)\n";
  out << "# Internal part: IGRF-12, degrees 1-" << deg
      << ", epoch 2005.0. The time derivatives gs, gss, gsss are chosen so that\n";
  out << "#   g + t*gs + t^2/2*gss + t^3/6*gsss  (t in years from 2005.0)\n";
  out << "# passes exactly through the published coefficients of 2000.0, 2005.0, 2010.0 and "
         "2015.0\n";
  out << "# (the cubic through the four epochs); values are printed so that they read back "
         "exactly.\n";
  out << "# External part (SM-Ext, SM-Fac, GSM-Ex, IMF-By): ILLUSTRATIVE values of realistic "
         "size,\n";
  out << "# NOT fitted to observations.\n";
  out << "# Source table: data/igrf12-2000-2015.txt, whose provenance reads:\n";
  for (const auto &p : t.provenance)
    out << "#   " << p << "\n";
  out << "# Rebuilt with: cmake --build <build dir> --target example-model\n";
  out << "Epoch:\n" << kExampleEpoch << ".0\n";
  out << "SM-Ext  external field in the SM frame (illustrative)\n1\n"
      << decimal(ext.sm_q10) << " 0.0 0.0\n";
  out << "SM-Fac  scale factor of Est and Ist (illustrative)\n" << decimal(ext.sm_fac) << "\n";
  out << "GSM-Ex  external field in the GSM frame (illustrative)\n1\n"
      << decimal(ext.gsm_q10) << " 0.0 0.0\n";
  out << "IMF-By  IMF-By driven field, nT per nT (illustrative)\n"
      << decimal(ext.imfby_q11) << " " << decimal(ext.imfby_s11) << "\n";
  out << "Intern  internal field: IGRF-12, epoch 2005.0\n";
  out << "  deg_int deg_1st deg_2nd deg_3rd\n";
  out << deg << " " << deg << " " << deg << " " << deg << "\n";
  out << "  n  m  g  h  gs  hs  gss  hss  gsss  hsss  (nT, nT/yr, nT/yr^2, nT/yr^3)\n";
  out << "-------------------------------------------------------------------------\n";
  for (int n = 1; n <= deg; ++n)
    for (int m = 0; m <= n; ++m) {
      const auto &s = series.at({n, m});
      out << n << " " << m;
      const Taylor &g = s[0], &h = s[1];
      for (const Rational *v : {&g.g, &h.g, &g.gs, &h.gs, &g.gss, &h.gss, &g.gsss, &h.gsss})
        out << " " << shortest(v->to_double());
      out << "\n";
    }
  return out.str();
}

} // namespace orvik::modelgen
