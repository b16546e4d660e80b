// The regrouped method of the internal field against an independent long
// double reference (explicit Schmidt functions by the classical column
// recursion, cos/sin(m phi) of the type, a direct double sum), on random
// models of three spectra, at random points, at and near the poles, at tiny
// and huge radii, over degree ranges and time terms, for every kernel width
// and the scalar point kernel. The stated bounds: each component within
// 10 N eps S (S = sum (n+1) (a/r)^(n+2) ||g_n||, any model), and within
// 2e-14 |B| on Earth-like spectra.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "batch/regrouped.hpp"
#include "common/simd.hpp"
#include "orvik/orvik.hpp"
#include "tmodel.h"

namespace {

using orvik::detail::regrouped::Table;
namespace rg = orvik::detail::regrouped;
namespace simd = orvik::detail::simd;

// Allocations of at least this many bytes fail while it is not zero (the
// test of a regrouped table that cannot be built).
std::atomic<std::size_t> g_fail_from{0};

} // namespace

void *operator new(std::size_t size) {
  const std::size_t from = g_fail_from.load(std::memory_order_relaxed);
  if (from != 0 && size >= from) throw std::bad_alloc();
  if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete" // new above takes malloc
#endif
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr double kEps = 0x1p-53;
constexpr double kPi = std::numbers::pi;
constexpr double kA = 6371.2;

enum class Spectrum { earth, core_crust, unit };

double sigma(Spectrum s, int n) {
  switch (s) {
  case Spectrum::earth:
    return 3e4 * std::pow(0.3, n - 1);
  case Spectrum::core_crust:
    return 3e4 * std::pow(0.3, n - 1) + 3.0 * std::pow(0.98, n);
  default:
    return 1.0;
  }
}

// A record with random coefficients of degree N (time terms to degree nsv,
// each a fraction of the static term), degree range nmin..nmax.
std::unique_ptr<tmodel> random_record(Spectrum s, int N, unsigned seed, int nsv = 0, int nmin = 1,
                                      int nmax = -1) {
  auto m = std::make_unique<tmodel>();
  std::memset(m.get(), 0, sizeof(tmodel));
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> G(0, 1);
  m->deg_int = N;
  m->deg_1st = m->deg_2nd = m->deg_3rd = std::min(nsv, N);
  m->ref_day = 1826.25;
  for (int n = 1; n <= N; ++n)
    for (int mm = 0; mm <= n; ++mm) {
      m->g[indx(n, mm)] = sigma(s, n) * G(rng);
      if (mm > 0) m->g[indx(n, -mm)] = sigma(s, n) * G(rng);
      if (n <= m->deg_1st) {
        double *arr[3] = {m->gs, m->gss, m->gsss};
        const double f[3] = {1e-2, 1e-3, 1e-4};
        for (int a = 0; a < 3; ++a) {
          arr[a][indx(n, mm)] = f[a] * sigma(s, n) * G(rng);
          if (mm > 0) arr[a][indx(n, -mm)] = f[a] * sigma(s, n) * G(rng);
        }
      }
    }
  m->control[CTRL_DEG_INT] = N;
  m->control[CTRL_DEG_MIN] = nmin;
  m->control[CTRL_DEG_MAX] = nmax < 0 ? N : nmax;
  return m;
}

struct Points {
  std::vector<double> t, r, th, ph;
  void add(double a, double b, double c, double d) {
    t.push_back(a);
    r.push_back(b);
    th.push_back(c);
    ph.push_back(d);
  }
  std::size_t size() const { return r.size(); }
};

// Random points: 50% r log-uniform 3480..66000 km, 20% 6371-7371 km, 15%
// within 1..1e-17 rad of a pole, 5% exactly at a pole (or a subnormal or
// tiny colatitude), 5% at r = 3480 / 66000 km, 5% at tiny or huge radii
// (1000 km, 1e6 km); longitudes -2pi..2pi; times: one for all
// (times_spread 0) or uniform within +-times_spread days of the epoch.
Points random_points(std::size_t n, unsigned seed, double times_spread, int N) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> U(0, 1);
  Points p;
  auto anyth = [&] { return std::acos(1 - 2 * U(rng)); };
  auto anyph = [&] { return 4 * kPi * (U(rng) - 0.5); };
  auto logr = [&] { return 3480.0 * std::exp(std::log(66000.0 / 3480.0) * U(rng)); };
  auto time = [&] { return 1826.25 + times_spread * (2 * U(rng) - 1); };
  const double poles[] = {0.0, kPi, 5e-324, 1e-300, 1e-160, std::nextafter(kPi, 0.0)};
  for (std::size_t i = 0; i < n; ++i) {
    const double k = U(rng);
    if (k < 0.5) {
      p.add(time(), logr(), anyth(), anyph());
    } else if (k < 0.7) {
      p.add(time(), 6371.2 + 1000 * U(rng), anyth(), anyph());
    } else if (k < 0.85) {
      const double d = std::pow(10.0, -17 * U(rng));
      p.add(time(), U(rng) < 0.5 ? logr() : 6371.2 + 1000 * U(rng), U(rng) < 0.5 ? d : kPi - d,
            anyph());
    } else if (k < 0.9) {
      p.add(time(), logr(), poles[static_cast<std::size_t>(6 * U(rng)) % 6], anyph());
    } else if (k < 0.95) {
      p.add(time(), U(rng) < 0.5 ? 3480.0 : 66000.0, anyth(), anyph());
    } else {
      // Tiny radii only where (a/r)^(N+2) stays far inside the double range.
      const double tiny = N <= 40 ? 1000.0 : 3480.0;
      p.add(time(), U(rng) < 0.5 ? tiny : 1e6, anyth(), anyph());
    }
  }
  return p;
}

// The reference field (long double) at one point, over degrees nmin..nmax.
struct Reference {
  long double x, y, z, S; // components and the scale S of the bound
};

Reference reference(const tmodel &m, double fday, double r, double th, double ph) {
  const int nmin = std::max(1, m.control[CTRL_DEG_MIN]);
  const int N = std::min(m.control[CTRL_DEG_MAX], m.deg_int);
  using F = long double;
  const F tt = (F(fday) - F(m.ref_day)) / 365.25L;
  auto coeff = [&](int k, int n) {
    F v = m.g[k];
    if (n <= m.deg_1st) v += tt * m.gs[k];
    if (n <= m.deg_2nd) v += tt * tt / 2 * m.gss[k];
    if (n <= m.deg_3rd) v += tt * tt * tt / 6 * m.gsss[k];
    return v;
  };
  const F t = std::cos(F(th)), u = std::sin(F(th)), q = F(kA) / F(r);
  Reference R{0, 0, 0, 0};
  std::vector<F> qn(static_cast<std::size_t>(std::max(N, 0)) + 1);
  F p = q * q;
  for (int n = 0; n <= N; ++n, p *= q)
    qn[n] = p;
  for (int n = nmin; n <= N; ++n) {
    F s2 = 0;
    for (int mm = 0; mm <= n; ++mm) {
      const F g = coeff(indx(n, mm), n), h = mm ? coeff(indx(n, -mm), n) : 0;
      s2 += g * g + h * h;
    }
    R.S += (n + 1) * qn[n] * std::sqrt(s2);
  }
  F um = 1, um1 = 0, cm = 1;
  for (int mm = 0; mm <= N; ++mm) {
    if (mm == 1) {
      um1 = 1;
      um = u;
    } else if (mm > 1) {
      um1 = um;
      um *= u;
      cm *= std::sqrt(F(2 * mm - 1) / F(2 * mm));
    }
    const F cmp = std::cos(F(mm) * F(ph)), smp = std::sin(F(mm) * F(ph));
    F P = cm * um, Pu = cm * um1, dP = F(mm) * cm * um1 * t;
    F P1 = 0, Pu1 = 0, dP1 = 0;
    for (int n = mm; n <= N; ++n) {
      if (n > mm) {
        const F d = std::sqrt(F(n * n - mm * mm));
        const F al = F(2 * n - 1) / d, be = std::sqrt(F((n - 1) * (n - 1) - mm * mm)) / d;
        const F Pn = al * t * P - be * P1;
        const F dPn = al * (t * dP - u * P) - be * dP1;
        const F Pun = al * t * Pu - be * Pu1;
        P1 = P, P = Pn, dP1 = dP, dP = dPn, Pu1 = Pu, Pu = Pun;
      }
      if (n < nmin || n == 0) continue;
      const F g = coeff(indx(n, mm), n), h = mm ? coeff(indx(n, -mm), n) : 0;
      const F A = g * cmp + h * smp, B = g * smp - h * cmp;
      R.x += qn[n] * A * dP;
      R.y += qn[n] * F(mm) * B * Pu;
      R.z -= F(n + 1) * qn[n] * A * P;
    }
  }
  return R;
}

// The kernels to check: every width this processor runs, the portable one,
// and the scalar point kernels (one column at a time with and without FMA,
// two side by side with 32 registers).
struct Kernel {
  std::string name;
  int width;          // a simd::Width
  bool point = false; // the point kernel of that width
};
std::vector<Kernel> kernels() {
  std::vector<Kernel> k = {{"portable", 1}, {"point portable", 1, true}};
  if (simd::widest() >= simd::Width::avx2) {
    k.push_back({"avx2", 4});
    k.push_back({"point fma", 4, true});
  }
  if (simd::widest() >= simd::Width::avx512) {
    k.push_back({"avx512", 8});
    k.push_back({"point fma32", 8, true});
  }
  return k;
}

struct Result {
  std::vector<double> x, y, z, f;
};
Result run(const Table &T, const Points &p, int width, bool point = false) {
  Result o;
  const std::size_t n = p.size();
  o.x.resize(n), o.y.resize(n), o.z.resize(n), o.f.resize(n);
  if (point) {
    for (std::size_t i = 0; i < n; ++i)
      rg::point_with(static_cast<simd::Width>(width), T, p.t[i], p.r[i], p.th[i], p.ph[i], o.x[i],
                     o.y[i], o.z[i], o.f[i]);
  } else {
    rg::points(T, static_cast<simd::Width>(width), n, p.t.data(), p.r.data(), p.th.data(),
               p.ph.data(), o.x.data(), o.y.data(), o.z.data(), o.f.data());
  }
  return o;
}

// Worst error in units of N eps S and relative to |B| of a kernel's results.
struct Worst {
  double c = 0, rel = 0;
};
std::vector<Reference> references(const tmodel &m, const Points &p) {
  std::vector<Reference> r;
  for (std::size_t i = 0; i < p.size(); ++i)
    r.push_back(reference(m, p.t[i], p.r[i], p.th[i], p.ph[i]));
  return r;
}
Worst worst(const tmodel &m, const std::vector<Reference> &ref, const Result &o) {
  const int N = std::min(m.control[CTRL_DEG_MAX], m.deg_int);
  Worst w;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const Reference &R = ref[i];
    const double e = std::max({std::fabs(o.x[i] - double(R.x)), std::fabs(o.y[i] - double(R.y)),
                               std::fabs(o.z[i] - double(R.z))});
    const double B = double(std::sqrt(R.x * R.x + R.y * R.y + R.z * R.z));
    const double c = e / (std::max(N, 1) * kEps * double(R.S));
    w.c = std::max(w.c, std::isfinite(c) ? c : 1e300);
    w.rel = std::max(w.rel, B > 0 ? e / B : 0.0);
  }
  return w;
}

struct Case {
  Spectrum s;
  int N, nsv, nmin, nmax;
  double spread; // days of the times around the epoch (0: one time)
  std::size_t npts;
};

// The bound on random models: every spectrum, degrees 120, 14, 13 and
// random ones, time terms, degree ranges, for every kernel.
TEST(Regrouped, WithinTheBoundOnRandomModelsForEveryKernel) {
  std::vector<Case> cases;
  for (Spectrum s : {Spectrum::earth, Spectrum::core_crust, Spectrum::unit}) {
    cases.push_back({s, 120, 0, 1, -1, 0, 1500});
    cases.push_back({s, 14, 14, 1, -1, 7300, 3000});
    cases.push_back({s, 13, 13, 1, -1, 0, 3000});
    cases.push_back({s, 60, 20, 1, -1, 3650, 800});
  }
  std::mt19937 rng(7);
  for (int k = 0; k < 8; ++k) { // random degrees, time terms and degree ranges
    const int N = 1 + static_cast<int>(rng() % 120);
    const int nmin = 1 + static_cast<int>(rng() % N);
    const int nmax = nmin + static_cast<int>(rng() % (N - nmin + 1));
    cases.push_back({static_cast<Spectrum>(k % 3), N, static_cast<int>(rng() % 21), nmin, nmax,
                     (k % 2) * 5000.0, 600});
  }
  cases.push_back({Spectrum::unit, 120, 20, 14, 120, 3000, 600}); // the crust alone
  cases.push_back({Spectrum::unit, 120, 20, 1, 13, 3000, 600});   // the core alone
  cases.push_back({Spectrum::earth, 7, 7, 7, 7, 3000, 600});      // one degree
  unsigned seed = 100;
  for (const Case &c : cases) {
    ++seed;
    const auto m = random_record(c.s, c.N, seed, c.nsv, c.nmin, c.nmax);
    const auto T = rg::make_table(*m);
    const Points p = random_points(c.npts, seed * 31u, c.spread, c.N);
    const std::vector<Reference> ref = references(*m, p);
    for (const Kernel &k : kernels()) {
      const Worst w = worst(*m, ref, run(*T, p, k.width, k.point));
      SCOPED_TRACE("spectrum " + std::to_string(int(c.s)) + " degree " + std::to_string(c.N) +
                   " range " + std::to_string(c.nmin) + ".." + std::to_string(c.nmax) +
                   " time terms to " + std::to_string(c.nsv) + ", kernel " + k.name);
      std::printf("regrouped %-9s spectrum %d degree %3d range %3d..%3d time terms %2d: "
                  "worst %.2f N eps S, %.2e |B|\n",
                  k.name.c_str(), int(c.s), c.N, c.nmin, c.nmax, c.nsv, w.c, w.rel);
      EXPECT_LE(w.c, 10.0);
      // (Relative to |B| on Earth-like spectra with their dipole: a range
      // of high degrees alone is no such spectrum.)
      if (c.s == Spectrum::earth && c.nmin == 1) {
        EXPECT_LE(w.rel, 2e-14);
      }
    }
  }
}

// Whether each point's result is independent of its neighbours: the same
// points in another order and one at a time, times shared or per point.
TEST(Regrouped, AResultDependsOnItsPointOnly) {
  const auto m = random_record(Spectrum::core_crust, 20, 5, 20);
  const auto T = rg::make_table(*m);
  Points p = random_points(301, 9, 4000, 20);
  Points one = p; // the same points, all at the first point's time
  std::fill(one.t.begin(), one.t.end(), p.t[0]);
  for (const Kernel &k : kernels()) {
    if (k.point) continue;
    SCOPED_TRACE(k.name);
    const Result a = run(*T, p, k.width), b = run(*T, one, k.width);
    Points rev = p, rev1 = one;
    std::reverse(rev.t.begin(), rev.t.end()), std::reverse(rev.r.begin(), rev.r.end());
    std::reverse(rev.th.begin(), rev.th.end()), std::reverse(rev.ph.begin(), rev.ph.end());
    rev1.r = rev.r, rev1.th = rev.th, rev1.ph = rev.ph;
    const Result ar = run(*T, rev, k.width), br = run(*T, rev1, k.width);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const std::size_t j = p.size() - 1 - i;
      EXPECT_EQ(a.x[i], ar.x[j]);
      EXPECT_EQ(a.z[i], ar.z[j]);
      EXPECT_EQ(b.y[i], br.y[j]);
      // One point alone in its group, at its own time: the per-lane time
      // terms round as the table at one time.
      Points s;
      s.add(one.t[i], one.r[i], one.th[i], one.ph[i]);
      s.add(p.t[i], p.r[i], p.th[i], p.ph[i]); // another time in the group
      const Result r1 = run(*T, s, k.width);
      EXPECT_EQ(r1.x[0], b.x[i]);
      EXPECT_EQ(r1.y[0], b.y[i]);
      EXPECT_EQ(r1.z[0], b.z[i]);
      EXPECT_EQ(r1.x[1], a.x[i]);
    }
  }
}

// The scalar point kernels with FMA and the AVX-512F lanes round as the AVX2
// lanes.
TEST(Regrouped, PointKernelHasTheBitsOfTheAvxLanes) {
  if (!simd::has_fma()) GTEST_SKIP() << "no FMA on this processor";
  const auto m = random_record(Spectrum::earth, 40, 3, 20);
  const auto T = rg::make_table(*m);
  const Points p = random_points(200, 4, 3000, 40);
  const Result v = run(*T, p, 4); // the AVX2 lanes
  for (const Kernel &k : kernels()) {
    if (k.width < 4) continue;
    const Result pt = run(*T, p, k.width, k.point);
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(v.x[i], pt.x[i]) << k.name << " point " << i;
      EXPECT_EQ(v.y[i], pt.y[i]) << k.name << " point " << i;
      EXPECT_EQ(v.z[i], pt.z[i]) << k.name << " point " << i;
    }
  }
}

// sin and cos of the kernels: within 1 ulp of std::sin / std::cos on the
// ranges used (colatitudes 0..pi, longitudes), at multiples of pi/2 and
// their neighbours, and up to the limit of the vector reduction and beyond.
TEST(Regrouped, SineAndCosineWithinOneUlp) {
  std::vector<double> a;
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> U(0, 1);
  for (int i = 0; i < 200000; ++i)
    a.push_back(kPi * U(rng));
  for (int i = 0; i < 200000; ++i)
    a.push_back(8 * kPi * (U(rng) - 0.5));
  for (int i = 0; i < 20000; ++i)
    a.push_back(2e5 * (U(rng) - 0.5));
  for (int k = -2000; k <= 2000; ++k) {
    double v = k * (kPi / 2);
    for (int s = 0; s < 3; ++s, v = std::nextafter(v, 1e9)) {
      a.push_back(v);
      a.push_back(std::nextafter(v, -1e9));
    }
  }
  for (double v : {0.0, -0.0, 5e-324, 1e-300, 1e-17, kPi, std::nextafter(kPi, 0.0), 1e5, 3e5})
    a.push_back(v);
  auto ulps = [](double got, double want) {
    if (got == want) return 0.0;
    const double u = std::nextafter(std::fabs(want), 1e300) - std::fabs(want);
    return std::fabs(got - want) / u;
  };
  for (int w : {1, 4, 8}) {
    if (static_cast<int>(simd::resolve(static_cast<unsigned>(w))) != w) continue;
    std::vector<double> s(a.size()), c(a.size());
    rg::sincos(static_cast<simd::Width>(w), a.size(), a.data(), s.data(), c.data());
    double ws = 0, wc = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ws = std::max(ws, ulps(s[i], std::sin(a[i])));
      wc = std::max(wc, ulps(c[i], std::cos(a[i])));
    }
    std::printf("sin/cos of width %d: worst %.3f / %.3f ulp of std::sin / std::cos\n", w, ws, wc);
    EXPECT_LE(ws, 1.0) << "width " << w;
    EXPECT_LE(wc, 1.0) << "width " << w;
  }
}

// ---- Through the C++ API, on the bundled model (time terms, external part)

orvik::Model bundled() {
  return orvik::Model::from_directory(std::string(ORVIK_SOURCE_DIR) + "/D");
}

std::vector<orvik::Point> api_points(std::size_t n, unsigned seed, bool one_time) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<orvik::Point> p(n);
  for (std::size_t i = 0; i < n; ++i) {
    p[i].fday = one_time ? 5000.0 : 3000.0 + 4000.0 * U(rng);
    p[i].rad = 6371.2 + 3000 * U(rng);
    p[i].theta = i % 17 == 0 ? 0.0 : std::acos(1 - 2 * U(rng));
    p[i].phi = 2 * kPi * U(rng);
    p[i].est = -20 * U(rng);
    p[i].ist = -5 * U(rng);
    p[i].imf_by = 3 * (U(rng) - 0.5);
  }
  return p;
}

double magnitude(const orvik::Field &f) { return std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z); }

// The API's regrouped batch: near the exact one (2e-14 |B|), the same bits
// for any thread count, for the point entry and for the batch, the total
// field the regrouped internal field plus the external field; NaN outside
// the domain.
TEST(Regrouped, ApiBatchesPointsAndTotals) {
  const orvik::Model model = bundled();
  for (bool one_time : {true, false}) {
    auto p = api_points(1000, one_time ? 1 : 2, one_time);
    p[5].rad = -1;
    p[6].theta = 4;
    p[7].phi = std::numeric_limits<double>::infinity();
    p[8].fday = std::numeric_limits<double>::quiet_NaN();
    std::vector<orvik::Field> ex(p.size()), r1(p.size()), r7(p.size()), tot(p.size()),
        ext(p.size());
    model.evaluate(orvik::Source::internal, p, ex, {});
    orvik::BatchOptions o;
    o.method = orvik::Method::regrouped;
    o.threads = 1;
    model.evaluate(orvik::Source::internal, p, r1, o);
    o.threads = 7;
    model.evaluate(orvik::Source::internal, p, r7, o);
    model.evaluate(orvik::Source::total, p, tot, o);
    model.evaluate(orvik::Source::external, p, ext, {});
    for (std::size_t i = 0; i < p.size(); ++i) {
      SCOPED_TRACE("point " + std::to_string(i));
      if (i >= 5 && i <= 8) {
        EXPECT_TRUE(std::isnan(r1[i].x) && std::isnan(r1[i].f) && std::isnan(tot[i].z));
        continue;
      }
      const double e = std::max({std::fabs(r1[i].x - ex[i].x), std::fabs(r1[i].y - ex[i].y),
                                 std::fabs(r1[i].z - ex[i].z)});
      EXPECT_LE(e, 2e-14 * magnitude(ex[i]));
      EXPECT_EQ(std::memcmp(&r1[i], &r7[i], sizeof(orvik::Field)), 0);
      const orvik::Field pt =
          model.evaluate(orvik::Source::internal, p[i], orvik::Method::regrouped);
      if (simd::has_fma()) {
        EXPECT_EQ(std::memcmp(&pt, &r1[i], 3 * sizeof(double)), 0);
      }
      EXPECT_EQ(tot[i].x, r1[i].x + ext[i].x);
      EXPECT_EQ(tot[i].y, r1[i].y + ext[i].y);
      EXPECT_EQ(tot[i].z, r1[i].z + ext[i].z);
      const orvik::Field tp = model.evaluate(orvik::Source::total, p[i], orvik::Method::regrouped);
      EXPECT_EQ(tp.z, tot[i].z);
    }
  }
}

// The bundled model (Earth-like, time terms) against the reference, near the
// poles too, where the exact method (outside its pole caps) is less
// accurate than the regrouped one.
TEST(Regrouped, BundledModelWithinTheEarthBoundNearThePoles) {
  const orvik::Model model = bundled();
  const tmodel &rec = *static_cast<const tmodel *>(model.record_data());
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<orvik::Point> p(3000);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double d = std::pow(10.0, -6 * U(rng)) * 0.05; // 0.05 .. 5e-8 rad from a pole
    p[i] = {5000.0 + 3000 * U(rng), 6371.2 + 15000 * U(rng), i % 2 ? d : kPi - d,
            4 * kPi * (U(rng) - 0.5)};
  }
  std::vector<orvik::Field> ex(p.size()), rgf(p.size());
  model.evaluate(orvik::Source::internal, p, ex, {});
  orvik::BatchOptions o;
  o.method = orvik::Method::regrouped;
  model.evaluate(orvik::Source::internal, p, rgf, o);
  double worst_rg = 0, worst_ex = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Reference R = reference(rec, p[i].fday, p[i].rad, p[i].theta, p[i].phi);
    const double B = double(std::sqrt(R.x * R.x + R.y * R.y + R.z * R.z));
    auto err = [&](const orvik::Field &f) {
      return std::max({std::fabs(f.x - double(R.x)), std::fabs(f.y - double(R.y)),
                       std::fabs(f.z - double(R.z))}) /
             B;
    };
    worst_rg = std::max(worst_rg, err(rgf[i]));
    worst_ex = std::max(worst_ex, err(ex[i]));
  }
  std::printf("bundled model near the poles: regrouped %.2e |B|, exact %.2e |B|\n", worst_rg,
              worst_ex);
  EXPECT_LE(worst_rg, 2e-14);
}

// The degree range commands: the regrouped batch sums the working range.
TEST(Regrouped, HonoursTheDegreeRange) {
  orvik::Model model = bundled();
  const auto p = api_points(300, 3, false);
  for (auto [lo, hi] : {std::pair{1, 13}, {2, 5}, {10, model.degree()}, {3, 3}}) {
    model.set_degree_range(lo, hi);
    std::vector<orvik::Field> ex(p.size()), r(p.size());
    model.evaluate(orvik::Source::internal, p, ex, {});
    orvik::BatchOptions o;
    o.method = orvik::Method::regrouped;
    model.evaluate(orvik::Source::internal, p, r, o);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double e = std::max(
          {std::fabs(r[i].x - ex[i].x), std::fabs(r[i].y - ex[i].y), std::fabs(r[i].z - ex[i].z)});
      EXPECT_LE(e, 1e-13 * magnitude(ex[i]) + 1e-12)
          << "range " << lo << ".." << hi << " point " << i;
    }
  }
}

// A series and an imported model of several intervals go through the same
// method.
TEST(Regrouped, SeriesAndImportedModels) {
  const orvik::Model igrf = orvik::Model::named("igrf14");
  std::vector<orvik::Point> pts = api_points(4, 4, true);
  std::vector<double> times;
  for (int k = 0; k < 200; ++k)
    times.push_back(-36500.0 + 365.25 * 0.6 * k); // 1900..2020: several intervals
  std::vector<orvik::Field> ex(pts.size() * times.size()), r(ex.size());
  igrf.series(orvik::Source::internal, pts, times, ex, {});
  orvik::BatchOptions o;
  o.method = orvik::Method::regrouped;
  igrf.series(orvik::Source::internal, pts, times, r, o);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double e = std::max(
        {std::fabs(r[i].x - ex[i].x), std::fabs(r[i].y - ex[i].y), std::fabs(r[i].z - ex[i].z)});
    EXPECT_LE(e, 2e-14 * magnitude(ex[i])) << "value " << i;
  }
}

// A batch of an imported model over several intervals: each interval's
// points are evaluated together, with the bits of the point entry at every
// point (a time that is not finite or before the first interval included),
// for both batch entries, internal and total, on 1 and 7 threads.
TEST(Regrouped, ImportedBatchOverIntervalsHasThePointBits) {
  const orvik::Model igrf = orvik::Model::named("igrf14");
  std::vector<orvik::Point> pts = api_points(3000, 9, false);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> U(0, 1);
  for (auto &p : pts)
    p.fday = -36500.0 + 47000.0 * U(rng); // 1900..2028: every interval
  pts[3].fday = std::numeric_limits<double>::quiet_NaN();
  pts[4].fday = -80000.0; // before the first epoch
  pts[5].fday = std::numeric_limits<double>::infinity();
  pts[6].rad = -1;
  orvik::BatchOptions o;
  o.method = orvik::Method::regrouped;
  for (orvik::Source src : {orvik::Source::internal, orvik::Source::total})
    for (unsigned threads : {1u, 7u}) {
      o.threads = threads;
      std::vector<orvik::Field> r(pts.size());
      igrf.evaluate(src, pts, r, o);
      std::vector<double> t, rad, th, ph, x(pts.size()), y(pts.size()), z(pts.size());
      for (const auto &p : pts)
        t.push_back(p.fday), rad.push_back(p.rad), th.push_back(p.theta), ph.push_back(p.phi);
      igrf.evaluate(src, orvik::PointSpans{t, rad, th, ph}, orvik::FieldSpans{x, y, z, {}}, o);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const orvik::Field e = igrf.evaluate(src, pts[i], orvik::Method::regrouped);
        for (const auto &[a, b] :
             {std::pair{r[i].x, e.x}, std::pair{r[i].y, e.y}, std::pair{r[i].z, e.z},
              std::pair{r[i].f, e.f}, std::pair{x[i], e.x}, std::pair{y[i], e.y},
              std::pair{z[i], e.z}})
          ASSERT_TRUE(std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)))
              << "point " << i << " threads " << threads << ": " << a << " " << b;
      }
    }
}

// The point entry when the table cannot be built (no memory): the exact
// path's result, and no end of the process; the table is built at the next
// call that has the memory.
TEST(Regrouped, PointEntryWithoutMemoryForTheTableTakesTheExactPath) {
  const orvik::Model model = bundled();
  const orvik::Point p{5000.0, 6500.0, 1.0, 2.0, 0, 0, 0};
  g_fail_from = 4096; // a table of degree 13 takes more
  const orvik::Field r = model.evaluate(orvik::Source::internal, p, orvik::Method::regrouped);
  g_fail_from = 0;
  const orvik::Field e = model.evaluate(orvik::Source::internal, p);
  EXPECT_EQ(std::memcmp(&r, &e, sizeof r), 0);
  const orvik::Field later = model.evaluate(orvik::Source::internal, p, orvik::Method::regrouped);
  EXPECT_NE(std::memcmp(&later, &e, sizeof r), 0); // the regrouped bits
  EXPECT_LE(std::fabs(later.x - e.x), 1e-9 * std::fabs(e.f));
}

} // namespace
