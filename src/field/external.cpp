// External (magnetospheric) and induced field at one point.
//
// Sources: the static SM set, the Est and Ist sets (degree-1 axial SM terms),
// the static GSM set and the IMF-By set (GSM, degree 1). Each is rotated into
// geographic coefficients for the time; the daily (and, for the static GSM
// set, annual) harmonics of each rotation factor times the Q-response of the
// Earth give the induced coefficients. The Ist part counts as induced. The
// external sets are summed with magfdz_ext, the induced ones with magfdz, both
// to degree 3.
//
// The fast path computes each harmonic factor once per call (same phase
// expression as the rotation entries) and otherwise runs every product and
// sum in the order of the literal algorithm, so both give the same bits.
#include "field/external.hpp"

#include <cmath>
#include <type_traits>

#include "common/limits.hpp"
#include "common/message.hpp"
#include "numerics/pole.hpp"
#include "numerics/pole_synthesis.hpp"
#include "orvik3d1.h"
#include "x2geo.h"

namespace orvik::detail {

const QTable kQDayR = {{0.3746, 0.384, 0.389, 0.3923, 0.3947, 0.3965},
                       {0.4112, 0.4287, 0.4382, 0.4444, 0.4489, 0.4524},
                       {0.3801, 0.4033, 0.416, 0.4243, 0.4304, 0.4351}};
const QTable kQDayI = {{0.0242, 0.0216, 0.0203, 0.0196, 0.0192, 0.019},
                       {0.0444, 0.0402, 0.0382, 0.037, 0.0365, 0.0362},
                       {0.0576, 0.0531, 0.0509, 0.0497, 0.0491, 0.0489}};
const QTable kQAnnR = {{0.1275, 0.1921, 0.2309, 0.2527, 0.266, 0.275},
                       {0.0617, 0.1178, 0.1647, 0.1968, 0.2221, 0.2341},
                       {0.025, 0.0577, 0.0924, 0.1214, 0.1438, 0.161}};
const QTable kQAnnI = {{0.0894, 0.1093, 0.1024, 0.0924, 0.0841, 0.0778},
                       {0.0821, 0.1215, 0.1297, 0.1264, 0.1192, 0.1147},
                       {0.0557, 0.0932, 0.1113, 0.1176, 0.1182, 0.1167}};

namespace {

constexpr int kExtDeg = max_external_degree; // synthesis degree
constexpr int kNSet = external_coefficients; // coefficients of degrees 1..3
constexpr int kNLeg = kExternalLegendre;
constexpr int kMaxH = max_harmonics;

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
int count(int n) { return n * (n + 2); }

// Every coefficient set of one evaluation.
struct Sets {
  double geo_ext[kNSet] = {}, geo_ind[kNSet] = {};
  ExternalParts parts = {};
};

// Harmonic factors of one call: index h + kMaxH for h = -kMaxH..kMaxH.
struct Harmonics {
  double dr[2 * kMaxH + 1], di[2 * kMaxH + 1]; // daily pair
  double ar[2 * kMaxH + 1], ai[2 * kMaxH + 1]; // annual pair
};

void fill_harmonics(double fday, int ndays, int nann, Harmonics &h) {
  for (int md = -ndays; md <= ndays; ++md)
    harmonic_pair(md, omega_day, fday, h.dr[md + kMaxH], h.di[md + kMaxH]);
  for (int ma = -nann; ma <= nann; ++ma)
    harmonic_pair(ma, omega_year, fday, h.ar[ma + kMaxH], h.ai[ma + kMaxH]);
}

// First table position of degree n in a table with `per_pair` values per
// (source order, geographic order) pair.
int degree_offset(int n, int per_pair) {
  int off = 0;
  for (int d = 1; d < n; ++d)
    off += (2 * d + 1) * (2 * d + 1) * per_pair;
  return off;
}

// Calls f with the number of orders 2n+1 of degree n (1..3) as a constant,
// so that the per-order sums below stay in registers.
template <class F> void with_orders(int n, F &&f) {
  switch (n) {
  case 1:
    f(std::integral_constant<int, 3>{});
    break;
  case 2:
    f(std::integral_constant<int, 5>{});
    break;
  default:
    f(std::integral_constant<int, 7>{});
    break;
  }
}

// The NO geographic sums of one source order s over the block c of a table
// with `per` values per pair (nd daily rows of na annual values): each sum
// takes its terms in table order, ((s*hd)*ha)*c, as the rotation entries.
template <int NO>
void rotate_row(double s, const double *hd, const double *ha, int deg_day, int deg_ann, int per,
                const double *c, double *geo) {
  const int na = 2 * deg_ann + 1;
  double acc[NO];
  for (int q = 0; q < NO; ++q)
    acc[q] = geo[q];
  for (int md = -deg_day; md <= deg_day; ++md) {
    const double g = s * hd[md];
    const double *cm = c + (md + deg_day) * na;
    if (ha) {
      for (int a = 0; a < na; ++a) {
        const double f = g * ha[a - deg_ann];
        for (int q = 0; q < NO; ++q)
          acc[q] += f * cm[q * per + a];
      }
    } else {
      for (int q = 0; q < NO; ++q)
        acc[q] += g * cm[q * per];
    }
  }
  for (int q = 0; q < NO; ++q)
    geo[q] = acc[q];
}

// sm2geo with precomputed daily factors.
void rotate_sm(const Harmonics &h, int deg_want, int deg_ext, int deg_day, const double *coeff,
               const double *src, double *geo) {
  const int ne = count(deg_ext);
  for (int i = 0; i < ne; ++i)
    geo[i] = 0.0;
  const int per = 2 * deg_day + 1;
  const double *c = coeff;
  for (int n = 1; n <= deg_want; ++n) {
    const int no = 2 * n + 1;
    for (int i1 = 0; i1 < no; ++i1, c += no * per) {
      const double s = src[indx(n, i2m(i1))];
      with_orders(n, [&](auto NO) {
        rotate_row<NO()>(s, h.dr + kMaxH, nullptr, deg_day, 0, per, c, geo + n * n - 1);
      });
    }
  }
}

// gsm2geo with precomputed daily and annual factors.
void rotate_gsm(const Harmonics &h, int deg_want, int deg_day, int deg_ann, const double *coeff,
                const double *src, double *geo) {
  const int nw = count(deg_want);
  for (int i = 0; i < nw; ++i)
    geo[i] = 0.0;
  const int per = (2 * deg_day + 1) * (2 * deg_ann + 1);
  const double *c = coeff;
  for (int n = 1; n <= deg_want; ++n) {
    const int no = 2 * n + 1;
    for (int i1 = 0; i1 < no; ++i1, c += no * per) {
      const double s = src[indx(n, i2m(i1))];
      with_orders(n, [&](auto NO) {
        rotate_row<NO()>(s, h.dr + kMaxH, h.ar + kMaxH, deg_day, deg_ann, per, c, geo + n * n - 1);
      });
    }
  }
}

// Daily transfer pair of one (source, geographic) block of the SM table,
// harmonics 1..deg_day: the elements sm2geo_green builds, summed in its order.
void sm_green_block(const Harmonics &h, int deg_day, const double *c, double *gr, double *gi) {
  const double *cc = c + deg_day; // cc[md]
  for (int k = 1; k <= deg_day; ++k) {
    double r = 0.0, i = 0.0;
    r += h.dr[kMaxH - k] * cc[-k];
    i += h.di[kMaxH - k] * cc[-k];
    r += h.dr[kMaxH + k] * cc[k];
    i += h.di[kMaxH + k] * cc[k];
    gr[k] = r;
    gi[k] = i;
  }
}

// Products of the daily pair with the annual real factor, as gsm2geo_green
// forms them per table value: pr = dr*ar, pi = di*ar.
struct GsmProducts {
  double pr[2 * kMaxH + 1][2 * kMaxH + 1], pi[2 * kMaxH + 1][2 * kMaxH + 1];
  double annr[2 * kMaxH + 1], anni[2 * kMaxH + 1]; // md = 0: 1.0*ar, 1.0*ai
};

void fill_products(const Harmonics &h, int deg_day, int deg_ann, GsmProducts &p) {
  for (int md = -deg_day; md <= deg_day; ++md)
    for (int ma = -deg_ann; ma <= deg_ann; ++ma) {
      p.pr[md + kMaxH][ma + kMaxH] = h.dr[md + kMaxH] * h.ar[ma + kMaxH];
      p.pi[md + kMaxH][ma + kMaxH] = h.di[md + kMaxH] * h.ar[ma + kMaxH];
    }
  for (int ma = -deg_ann; ma <= deg_ann; ++ma) {
    p.annr[ma + kMaxH] = h.dr[kMaxH] * h.ar[ma + kMaxH];
    p.anni[ma + kMaxH] = h.dr[kMaxH] * h.ai[ma + kMaxH];
  }
}

// Daily (k = 1..deg_day) and annual (j = 1..deg_ann) transfer pairs of one
// (source, geographic) block of the GSM table, as gsm2geo_green builds them.
using HarmRow = double[kMaxH + 1];

template <int NO>
void gsm_green_row(const GsmProducts &p, int deg_day, int deg_ann, int per, const double *c,
                   HarmRow *gdr, HarmRow *gdi, HarmRow *gar, HarmRow *gai) {
  const int na = 2 * deg_ann + 1;
  // Harmonic k takes md = -k (ma ascending) first, then md = +k, as
  // gsm2geo_green adds them; the NO pairs are independent sums.
  for (int k = 1; k <= deg_day; ++k) {
    double r[NO], im[NO];
    for (int q = 0; q < NO; ++q)
      r[q] = im[q] = 0.0;
    for (int sgn = -1; sgn <= 1; sgn += 2) {
      const int md = sgn * k;
      const double *pr = p.pr[md + kMaxH] + (kMaxH - deg_ann);
      const double *pi = p.pi[md + kMaxH] + (kMaxH - deg_ann);
      const double *cm = c + (md + deg_day) * na;
      for (int a = 0; a < na; ++a) {
        const double fr = pr[a], fi = pi[a];
        for (int q = 0; q < NO; ++q) {
          const double cv = cm[q * per + a];
          r[q] += fr * cv;
          im[q] += fi * cv;
        }
      }
    }
    for (int q = 0; q < NO; ++q) {
      gdr[q][k] = r[q];
      gdi[q][k] = im[q];
    }
  }
  for (int q = 0; q < NO; ++q) {
    const double *c0 = c + q * per + deg_day * na + deg_ann; // md = 0, c0[ma]
    for (int j = 1; j <= deg_ann; ++j) {
      double rr = 0.0, ii = 0.0;
      rr += p.annr[kMaxH - j] * c0[-j];
      ii += p.anni[kMaxH - j] * c0[-j];
      rr += p.annr[kMaxH + j] * c0[j];
      ii += p.anni[kMaxH + j] * c0[j];
      gar[q][j] = rr;
      gai[q][j] = ii;
    }
  }
}

// Transfer pairs of the 2n+1 geographic orders of one source order.
void gsm_green_orders(int n, const GsmProducts &p, int deg_day, int deg_ann, int per,
                      const double *c, HarmRow *gdr, HarmRow *gdi, HarmRow *gar, HarmRow *gai) {
  with_orders(
      n, [&](auto NO) { gsm_green_row<NO()>(p, deg_day, deg_ann, per, c, gdr, gdi, gar, gai); });
}

// Visits the source orders of every degree 1..deg of the GSM table in
// ascending order (the order the induced sums run in) and hands fn the
// transfer pairs of each source order's 2n+1 geographic orders.
template <class Fn>
void for_gsm_sources(const tmodel &m, int deg, const GsmProducts &prod, int gd, int ga, int gper,
                     Fn fn) {
  for (int n = 1; n <= deg; ++n) {
    const double *cn = m.coeff_gsm2geo + degree_offset(n, gper);
    for (int msrc = -n; msrc <= n; ++msrc) {
      const int i1 = msrc > 0 ? 2 * msrc - 1 : -2 * msrc;
      const double *c = cn + i1 * (2 * n + 1) * gper;
      HarmRow gdr[2 * kExtDeg + 1], gdi[2 * kExtDeg + 1], gar[2 * kExtDeg + 1],
          gai[2 * kExtDeg + 1];
      gsm_green_orders(n, prod, gd, ga, gper, c, gdr, gdi, gar, gai);
      fn(n, msrc, gdr, gdi, gar, gai);
    }
  }
}

// All coefficient sets of one evaluation, fast.
void build_sets_fast(const tmodel &m, const ExternalLimits &L, double fday, double est, double ist,
                     double imf_by, Sets &S) {
  Harmonics h;
  const int ndays = L.sm_deg_day > L.gsm_deg_day ? L.sm_deg_day : L.gsm_deg_day;
  fill_harmonics(fday, ndays, L.gsm_deg_ann, h);
  ExternalParts &P = S.parts;

  // Static SM part.
  if (L.sm > 0) {
    rotate_sm(h, L.sm, L.sm_deg_ext, L.sm_deg_day, m.coeff_sm2geo, m.sm, P.sm_in_geo);
    for (int i = 0; i < count(L.sm); ++i)
      S.geo_ext[i] += P.sm_in_geo[i];
  }

  // Field induced by the static SM part.
  if (L.sm_ind > 0) {
    const int dd = L.sm_deg_day, per = 2 * dd + 1;
    for (int n = 1; n <= L.sm_ind; ++n) {
      const double *cn = m.coeff_sm2geo + degree_offset(n, per);
      for (int msrc = -n; msrc <= n; ++msrc) { // source orders ascending
        const int i1 = msrc > 0 ? 2 * msrc - 1 : -2 * msrc;
        const double *c = cn + i1 * (2 * n + 1) * per;
        const double s = m.sm[indx(n, msrc)];
        for (int i2 = 0; i2 <= 2 * n; ++i2, c += per) {
          double gr[kMaxH + 1], gi[kMaxH + 1];
          sm_green_block(h, dd, c, gr, gi);
          double &acc = P.induc_sm[indx(n, i2m(i2))];
          for (int k = 1; k <= dd; ++k)
            acc += q_day_r(n, k) * s * gr[k] - q_day_i(n, k) * s * gi[k];
        }
      }
    }
    for (int i = 0; i < kNSet; ++i)
      S.geo_ind[i] += P.induc_sm[i];
  }

  // Est and Ist parts.
  if (est != est_off) {
    const double fac = m.control[CTRL_EST_FAC] > 0 ? m.est_fac : 1.0;
    if (m.control[CTRL_EST] > 0) {
      const double src[3] = {(-fac) * est, 0.0, 0.0};
      rotate_sm(h, L.est_deg, L.sm_deg_ext, L.sm_deg_day, m.coeff_sm2geo, src, P.est_in_geo);
      for (int i = 0; i < 3; ++i)
        S.geo_ext[i] += P.est_in_geo[i];
    }
    if (m.control[CTRL_IST] > 0) {
      const double src[3] = {(-fac) * ist, 0.0, 0.0};
      rotate_sm(h, L.est_deg, L.sm_deg_ext, L.sm_deg_day, m.coeff_sm2geo, src, P.ist_in_geo);
      for (int i = 0; i < 3; ++i)
        S.geo_ind[i] += P.ist_in_geo[i];
    }
  }

  const int gd = L.gsm_deg_day, ga = L.gsm_deg_ann;
  const int gper = (2 * gd + 1) * (2 * ga + 1);
  GsmProducts prod;
  if (L.gsm_ind > 0 || L.imfby_ind > 0) fill_products(h, gd, ga, prod);

  // Static GSM part.
  if (L.gsm > 0) {
    rotate_gsm(h, L.gsm, gd, ga, m.coeff_gsm2geo, m.gsm, P.gsm_in_geo);
    for (int i = 0; i < count(L.gsm); ++i)
      S.geo_ext[i] += P.gsm_in_geo[i];
  }

  // Field induced by the static GSM part: daily and annual harmonics.
  if (L.gsm_ind > 0) {
    for_gsm_sources(m, L.gsm_ind, prod, gd, ga, gper,
                    [&](int n, int msrc, const HarmRow *gdr, const HarmRow *gdi, const HarmRow *gar,
                        const HarmRow *gai) {
                      const double s = m.gsm[indx(n, msrc)];
                      for (int i2 = 0; i2 <= 2 * n; ++i2) {
                        double &acc = P.induc_gsm[indx(n, i2m(i2))];
                        for (int k = 1; k <= gd; ++k)
                          acc += q_day_r(n, k) * s * gdr[i2][k] - q_day_i(n, k) * s * gdi[i2][k];
                        for (int j = 1; j <= ga; ++j)
                          acc += q_ann_r(n, j) * s * gar[i2][j] - q_ann_i(n, j) * s * gai[i2][j];
                      }
                    });
    for (int i = 0; i < kNSet; ++i)
      S.geo_ind[i] += P.induc_gsm[i];
  }

  // IMF-By part.
  double imf_src[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < count(L.imfby); ++i)
    imf_src[i] = imf_by * m.imfby[i];
  if (L.imfby > 0) {
    rotate_gsm(h, L.imfby, gd, ga, m.coeff_gsm2geo, imf_src, P.imfby_in_geo);
    for (int i = 0; i < count(L.imfby); ++i)
      S.geo_ext[i] += P.imfby_in_geo[i];
  }

  // Field induced by the IMF-By part: daily harmonics only.
  if (L.imfby_ind > 0) {
    for_gsm_sources(m, L.imfby_ind, prod, gd, ga, gper,
                    [&](int n, int msrc, const HarmRow *gdr, const HarmRow *gdi, const HarmRow *,
                        const HarmRow *) {
                      const double s = m.imfby[indx(n, msrc)] * imf_by;
                      for (int i2 = 0; i2 <= 2 * n; ++i2) {
                        double &acc = P.induc_imfby[indx(n, i2m(i2))];
                        for (int k = 1; k <= gd; ++k)
                          acc += s * (q_day_r(n, k) * gdr[i2][k] - q_day_i(n, k) * gdi[i2][k]);
                      }
                    });
    for (int i = 0; i < kNSet; ++i)
      S.geo_ind[i] += P.induc_imfby[i];
  }
}

// magfdz (internal) and magfdz_ext (external) of degree 3 at one point, in one
// pass: the same operations in the same order, without the per-coefficient
// arrays, with sin and cos of m*phi formed once per order.
void synthesise_pair(const double *p, const double *dp, double theta, double phi, double r,
                     const double *gi, const double *ge, double &xi, double &yi, double &zi,
                     double &xe, double &ye, double &ze) {
  if (in_pole_cap(theta)) {
    // The exact formulation, as magfdz and magfdz_ext use it there.
    auto set = [](const double *g) { return [g](int k, int) { return g[k]; }; };
    const PoleSums i = pole_synthesis<InternalSource>(theta, phi, r, kExtDeg, 1, set(gi));
    const PoleSums e = pole_synthesis<ExternalSource>(theta, phi, r, kExtDeg, 1, set(ge));
    xi = i.x;
    yi = i.y;
    zi = i.z;
    xe = e.x;
    ye = e.y;
    ze = e.z;
    return;
  }
  const double b = reference_radius / r;
  double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) s = 1e-10;
  double cm[kExtDeg + 1], sm[kExtDeg + 1];
  for (int m = 1; m <= kExtDeg; ++m) {
    cm[m] = std::cos(static_cast<double>(m) * phi);
    sm[m] = std::sin(static_cast<double>(m) * phi);
  }
  double x1 = 0.0, y1 = 0.0, z1 = 0.0, x2 = 0.0, y2 = 0.0, z2 = 0.0;
  for (int l = 1; l <= kExtDeg; ++l) {
    const double bi = std::pow(b, l + 2), be = std::pow(b, 1 - l);
    const double di = -static_cast<double>(l + 1), de = static_cast<double>(l);
    const int k = l * l - 1, j0 = l * (l + 1) / 2;
    x1 += gi[k] * (dp[j0] * bi);
    z1 += gi[k] * (di * p[j0] * bi);
    x2 += ge[k] * (dp[j0] * be);
    z2 += ge[k] * (de * p[j0] * be);
    for (int m = 1; m <= l; ++m) {
      const double c = cm[m], sn = sm[m];
      const int kg = l * l + 2 * m - 2, kh = kg + 1, j = j0 + m;
      {
        const double qn = dp[j] * bi, qe = static_cast<double>(m) * p[j] * bi / s,
                     qd = di * p[j] * bi;
        x1 = (x1 + gi[kg] * (qn * c)) + gi[kh] * (qn * sn);
        y1 = (y1 + gi[kg] * (qe * sn)) + gi[kh] * (-qe * c);
        z1 = (z1 + gi[kg] * (qd * c)) + gi[kh] * (qd * sn);
      }
      {
        const double qn = dp[j] * be, qe = static_cast<double>(m) * p[j] * be / s,
                     qd = de * p[j] * be;
        x2 = (x2 + ge[kg] * (qn * c)) + ge[kh] * (qn * sn);
        y2 = (y2 + ge[kg] * (qe * sn)) + ge[kh] * (-qe * c);
        z2 = (z2 + ge[kg] * (qd * c)) + ge[kh] * (qd * sn);
      }
    }
  }
  xi = x1;
  yi = y1;
  zi = z1;
  xe = x2;
  ye = y2;
  ze = z2;
}

void evaluate_fast(const tmodel &m, double fday, double rad, double theta, double phi, double est,
                   double ist, double imf_by, double &x, double &y, double &z, Sets &S) {
  const ExternalLimits L = external_limits(m);
  build_sets_fast(m, L, fday, est, ist, imf_by, S);
  double p[kNLeg], dp[kNLeg];
  external_legendre(theta, p, dp);
  double xi, yi, zi, xe, ye, ze;
  synthesise_pair(p, dp, theta, phi, rad, S.geo_ind, S.geo_ext, xi, yi, zi, xe, ye, ze);
  x = xe + xi;
  y = ye + yi;
  z = ze + zi;
}

} // namespace

ExternalLimits external_limits(const tmodel &m) {
  ExternalLimits L;
  L.sm_deg_ext = clampi(m.sm2geo_deg_ext, 0, kExtDeg);
  L.sm_deg_day = clampi(m.sm2geo_deg_day, 0, kMaxH);
  L.gsm_deg_ext = clampi(m.gsm2geo_deg_ext, 0, kExtDeg);
  L.gsm_deg_day = clampi(m.gsm2geo_deg_day, 0, kMaxH);
  L.gsm_deg_ann = clampi(m.gsm2geo_deg_ann, 0, kMaxH);
  L.sm = clampi(m.control[CTRL_SM], 0, L.sm_deg_ext);
  L.sm_ind = clampi(m.control[CTRL_SM_IND], 0, L.sm_deg_ext);
  L.est_deg = L.sm_deg_ext < 1 ? L.sm_deg_ext : 1;
  L.gsm = clampi(m.control[CTRL_GSM], 0, L.gsm_deg_ext);
  L.gsm_ind = clampi(m.control[CTRL_GSM_IND], 0, L.gsm_deg_ext);
  const int imf_max = L.gsm_deg_ext < 1 ? L.gsm_deg_ext : 1;
  L.imfby = clampi(m.control[CTRL_IMFBY], 0, imf_max);
  L.imfby_ind = clampi(m.control[CTRL_IMFBY_IND], 0, imf_max);
  return L;
}

void external_legendre(double theta, double *p, double *dp) {
  const double costh = std::cos(theta);
  const int lmax = kExtDeg, inorm = 1;
  plmbar(p, dp, &costh, &lmax, &inorm);
}

void synthesise_set(bool internal, const double *p, const double *dp, double theta, double phi,
                    double rad, const double *g, double &x, double &y, double &z) {
  double dx[kNSet], dy[kNSet], dz[kNSet], dpot[kNSet], h, f, ainc, d, pot;
  const int lmax = kExtDeg;
  if (internal)
    magfdz(p, dp, &theta, &phi, &rad, &lmax, g, dx, dy, dz, dpot, &x, &y, &z, &h, &f, &ainc, &d,
           &pot);
  else
    magfdz_ext(p, dp, &theta, &phi, &rad, &lmax, g, dx, dy, dz, dpot, &x, &y, &z, &h, &f, &ainc, &d,
               &pot);
}

void external_field(const tmodel &m, double fday, double rad, double theta, double phi, double est,
                    double ist, double imf_by, double &x, double &y, double &z) {
  Sets S;
  evaluate_fast(m, fday, rad, theta, phi, est, ist, imf_by, x, y, z, S);
}

void external_field_parts(const tmodel &m, double fday, double rad, double theta, double phi,
                          double est, double ist, double imf_by, double &x, double &y, double &z,
                          ExternalParts &parts) {
  Sets S;
  evaluate_fast(m, fday, rad, theta, phi, est, ist, imf_by, x, y, z, S);
  parts = S.parts;
}

} // namespace orvik::detail

extern "C" int orvik_external_field_mp(tmodel *model, double fday, double rad, double theta,
                                       double phi, double est, double ist, double imf_by, double *x,
                                       double *y, double *z) {
  using namespace orvik::detail;
  if (!model->verbose) {
    external_field(*model, fday, rad, theta, phi, est, ist, imf_by, *x, *y, *z);
    return 0;
  }
  emitf("1: %f %f %f %f %f %f %f\n", fday, rad, theta, phi, est, ist, imf_by);
  ExternalParts P;
  external_field_parts(*model, fday, rad, theta, phi, est, ist, imf_by, *x, *y, *z, P);
  double p[kNLeg], dp[kNLeg];
  external_legendre(theta, p, dp);
  struct Line {
    const char *fmt;
    const double *set;
    bool internal;
  };
  const Line lines[8] = {{"SM extern:  %10.4f %10.4f %10.4f\n", P.sm_in_geo, false},
                         {"SM induced: %10.4f %10.4f %10.4f\n", P.induc_sm, true},
                         {"SM Est:     %10.4f %10.4f %10.4f\n", P.est_in_geo, false},
                         {"SM Ist:     %10.4f %10.4f %10.4f\n", P.ist_in_geo, true},
                         {"GSM extern: %10.4f %10.4f %10.4f\n", P.gsm_in_geo, false},
                         {"GSM ind:    %10.4f %10.4f %10.4f\n", P.induc_gsm, true},
                         {"GSM IMFBy:  %10.4f %10.4f %10.4f\n", P.imfby_in_geo, false},
                         {"IMFBy ind:  %10.4f %10.4f %10.4f\n", P.induc_imfby, true}};
  for (const Line &l : lines) {
    double px, py, pz;
    synthesise_set(l.internal, p, dp, theta, phi, rad, l.set, px, py, pz);
    emitf(l.fmt, px, py, pz);
  }
  return 0;
}
