// Batch engine against GeographicLib, interleaved in one process: per-point
// times (one thread, medians of interleaved rounds) and same-run ratios.
//   batch_bench [rounds]            the single-core table
//   batch_bench threads [points] [rounds]
//                                   a batch on all cores against as many
//                                   single-threaded processes run together
// Needs GeographicLib for the comparison columns (skipped without it).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "modelgen/synthetic_model.hpp"
#include "orvik/orvik.hpp"
#include "support/model_files.hpp"
#include "tmodel.h"

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/CircularEngine.hpp>
#include <GeographicLib/SphericalHarmonic.hpp>

#include "support/geographiclib_model.hpp"
#endif

namespace {

// Times batch field evaluation in this process and prints microseconds per point with ratios
// between cases. run_table registers named closures over shared point sets, calibrates how often
// each must repeat, then times them in shuffled rounds and looks the results up again by name to
// form the ratios. run_threads instead compares one multi-threaded batch with forked
// single-threaded processes, and main picks the mode from the first argument. The evaluation
// helpers store a result in g_sink so that their work has an observable effect. Calibration has to
// come before the rounds, because a sample is divided by the repetition count it sets.
constexpr double kPi = std::numbers::pi;
// Being volatile, each store here is a side effect the compiler must keep, so the sums and field
// values feeding it cannot be dropped as unused.
volatile double g_sink = 0;

// Seconds from a monotonic clock with an arbitrary origin: only differences between two calls mean
// anything, and adjustments of the wall clock do not disturb them.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The directory is static, so it lives until the program exits rather than ending with this call.
// The seeds are fixed, which gives every mode of the program the same synthetic model.
orvik::Model make_model() {
  static orvik::testing::TempDir dir;
  orvik::modelgen::SyntheticOptions o;
  o.seed = 3;
  orvik::ModelPaths p;
  p.main =
      dir.write("m.cof", orvik::modelgen::main_file_text(orvik::modelgen::synthetic_main_spec(o)));
  p.sm = dir.write("sm", orvik::modelgen::synthetic_sm_text(4));
  p.gsm = dir.write("gsm", orvik::modelgen::synthetic_gsm_text(5));
  return orvik::Model(p);
}

// Parallel arrays: index i across the four vectors is one point. size() reads fday alone, so
// whoever shortens a set must resize all four together, as the loops in run_table do.
struct Points {
  std::vector<double> fday, rad, theta, phi;
  std::size_t size() const { return fday.size(); }
};

// Draws n points from a seeded generator, so a set is repeatable. Times spread 3650 days either
// side of epoch, radii run from 6371.2 to 9371.2, and the colatitude stays 0.01 rad away from both
// poles. A shared time or radius skips its draw, so the flags also change the positions that
// follow from the same seed.
Points random_points(std::size_t n, double epoch, bool one_radius, bool one_time, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Points p;
  for (std::size_t i = 0; i < n; ++i) {
    p.fday.push_back(one_time ? epoch + 1000.0 : epoch + 7300.0 * (u(rng) - 0.5));
    p.rad.push_back(one_radius ? 6771.2 : 6371.2 + 3000.0 * u(rng));
    p.theta.push_back(0.01 + (kPi - 0.02) * u(rng));
    p.phi.push_back(2.0 * kPi * (u(rng) - 0.5));
  }
  return p;
}

// Microseconds per point of fn, which evaluates n points; each sample
// repeats fn `reps` times (at least about 5 ms per sample).
struct Case {
  // Key of the result maps in run_table. The ratio rows find a case by this exact text, so a
  // renamed case silently loses its rows unless they are changed too.
  std::string name;
  // Must equal the number of points one call of fn evaluates, since the elapsed time is divided by
  // it.
  std::size_t n;
  std::function<void()> fn;
  // One sample per round, in microseconds per point.
  std::vector<double> t;
  int reps = 1;
};

// Takes its own copy, so sorting leaves the caller's samples in round order. An odd count gives
// the middle value (21 samples, index 10); an even count gives the upper of the two middle ones (4
// samples, index 2). No samples gives NAN.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
// GeographicLib on the static coefficients of degrees 1..N of the record.
const GeographicLib::SphericalHarmonic &gl_model(const orvik::Model &m, int N) {
  // Kept for the whole run: the harmonic points into its coefficient vectors.
  auto *gl =
      new orvik::testing::GeographicLibModel(*static_cast<const tmodel *>(m.record_data()), N);
  return gl->sh;
}

// Evaluates the first n points of p, one call each. The harmonic takes Cartesian positions and
// returns a Cartesian gradient, so each point also pays for the sines and cosines and for the
// rotation into local components.
void gl_points(const GeographicLib::SphericalHarmonic &sh, const Points &p, std::size_t n) {
  double acc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double st = std::sin(p.theta[i]), ct = std::cos(p.theta[i]);
    const double sp = std::sin(p.phi[i]), cp = std::cos(p.phi[i]);
    const double r = p.rad[i];
    double gx, gy, gz;
    sh(r * st * cp, r * st * sp, r * ct, gx, gy, gz);
    // Projects the gradient on the local south, east and outward directions and applies the signs
    // of a field that is minus the gradient of a potential. At colatitude 90 degrees and longitude
    // 0 this leaves north = -6371.2 gz, east = -6371.2 gy and down = 6371.2 gx.
    const double north = 6371.2 * (gx * ct * cp + gy * ct * sp - gz * st);
    const double east = -6371.2 * (-gx * sp + gy * cp);
    const double down = 6371.2 * (gx * st * cp + gy * st * sp + gz * ct);
    acc += north + east + down;
  }
  g_sink = acc;
}

// Covers a latitude-longitude grid at one radius. The sums over degree are done once per latitude
// when the circle is built, and each longitude then needs only the sum over order, which is why
// latitude must be the outer loop.
void gl_circles(const GeographicLib::SphericalHarmonic &sh, const std::vector<double> &lat,
                const std::vector<double> &lon, double rad) {
  double acc = 0;
  for (double la : lat) {
    const double th = (90.0 - la) * kPi / 180.0, st = std::sin(th), ct = std::cos(th);
    // The circle is given by its distance from the axis and its height along it; the last argument
    // asks for gradients, without which the call below could not return them.
    const GeographicLib::CircularEngine ce = sh.Circle(rad * st, rad * ct, true);
    for (double lo : lon) {
      const double ph = lo * kPi / 180.0, sp = std::sin(ph), cp = std::cos(ph);
      double gx, gy, gz;
      // The circle takes the longitude in degrees, while the rotation below needs the sine and
      // cosine of the same angle in radians.
      ce(lo, gx, gy, gz);
      const double north = 6371.2 * (gx * ct * cp + gy * ct * sp - gz * st);
      const double east = -6371.2 * (-gx * sp + gy * cp);
      const double down = 6371.2 * (gx * st * cp + gy * st * sp + gz * ct);
      acc += north + east + down;
    }
  }
  g_sink = acc;
}
#endif

// Runs one batch over all of p, which must hold at least one point because x[0] is read at the
// end. In the calls here lanes 0 asks for the widest kernel, 4 for AVX2 and 1 for the portable
// one; threads 0 means all cores. The three driver inputs are left empty.
void batch(const orvik::Model &m, orvik::Source src, const Points &p, unsigned lanes,
           unsigned threads = 1, orvik::Method method = orvik::Method::exact) {
  const std::size_t n = p.size();
  // Kept between calls so that repeated samples reuse the capacity already allocated; otherwise
  // allocation would be part of every timing.
  thread_local std::vector<double> x, y, z, f;
  x.resize(n);
  y.resize(n);
  z.resize(n);
  f.resize(n);
  orvik::BatchOptions opt;
  opt.threads = threads;
  opt.lanes = lanes;
  opt.method = method;
  m.evaluate(src, {p.fday, p.rad, p.theta, p.phi, {}, {}, {}}, {x, y, z, f}, opt);
  g_sink = x[0];
}

// The C-library calls an exact evaluation of n points must make (one pow per
// degree unless the points share a radius, cos and sin once per order, cos
// and sin of the colatitude), without the rest of the work: the floor of
// the batch's time for random points.
void libm_floor(const Points &p, std::size_t n, int L, bool shared_radius) {
  // Summing every result and storing the sum keeps the library calls from being optimised away.
  // For L = 13 a point costs 13 powers, 14 cosines and 14 sines.
  double acc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double b = 6371.2 / p.rad[i];
    // With a shared radius the powers are the same for every point, so they are computed for the
    // first point only and their cost is spread over the n points.
    if (!shared_radius || i == 0)
      for (int l = 1; l <= L; ++l)
        acc += std::pow(b, l + 2);
    acc += std::cos(p.theta[i]) + std::sin(p.theta[i]);
    for (int m = 1; m <= L; ++m) {
      const double a = static_cast<double>(m) * p.phi[i];
      acc += std::cos(a) + std::sin(a);
    }
  }
  g_sink = acc;
}

// Sends the first n points through the single-point entry, as the counterpart of batch. Every
// point gets the same fixed drivers 10, 5 and 2, and one component is summed to keep the calls
// alive.
void points_one_by_one(const orvik::Model &m, orvik::Source src, const Points &p, std::size_t n,
                       orvik::Method method = orvik::Method::exact) {
  double acc = 0;
  for (std::size_t i = 0; i < n; ++i)
    acc += m.evaluate(src, {p.fday[i], p.rad[i], p.theta[i], p.phi[i], 10, 5, 2}, method).x;
  g_sink = acc;
}

// Builds a geocentric one-level grid at a single time. Latitudes are the centres of nlat equal
// cells between -89 and 89, so no row falls on a pole: with nlat = 20 the step is 8.9 degrees and
// the rows run from -84.55 to 84.55. Longitudes start at -180 and stop one step short of 180, so
// the meridian is not repeated.
orvik::Grid make_grid(int nlat, int nlon, double fday) {
  orvik::Grid g;
  for (int i = 0; i < nlat; ++i)
    g.latitudes.push_back(-89.0 + 178.0 * (i + 0.5) / nlat);
  for (int j = 0; j < nlon; ++j)
    g.longitudes.push_back(-180.0 + 360.0 * j / nlon);
  // Radius 6771.2, the same one passed to gl_circles, so both sides of the circle ratios work on
  // the same sphere.
  g.levels = {400.0 + 6371.2};
  g.geodetic = false;
  g.fday = fday;
  return g;
}

// Goes through five stages: build the models and point sets, register the cases, calibrate
// repetitions, time the cases in shuffled rounds, print. The closures hold pointers or references
// to locals declared here, so those locals must not move or change size once a case that uses them
// has been added.
void run_table(int rounds) {
  orvik::Model m120 = make_model();
  // Both are copies of one model restricted to fewer degrees, so the three degrees are compared on
  // the same coefficients.
  orvik::Model m14 = m120, m13 = m120;
  m14.set_degree_range(1, 14);
  m13.set_degree_range(1, 13);
  const double ep = m120.epoch_day();
  const Points rnd = random_points(4096, ep, false, false, 1);
  const Points rad1 = random_points(4096, ep, true, false, 2);
  const Points time1 = random_points(4096, ep, false, true, 3);
  const Points time1rad1 = random_points(4096, ep, true, true, 4);
  // The one-by-one cases use only this many leading points. It must not exceed the smallest nb
  // below (1024), since they index the arrays without checking.
  const std::size_t npt = 256;
  std::vector<Case> cs;
  // The empty list is the sample vector; reps keeps its default of 1 until calibration.
  auto add = [&](std::string name, std::size_t n, std::function<void()> fn) {
    cs.push_back({std::move(name), n, std::move(fn), {}});
  };
  using S = orvik::Source;
  // Degree, model and batch size of one row group. Degree 120 gets fewer points because each one
  // costs far more. The order 120, 14, 13 is also that of the GeographicLib array further down,
  // which is indexed in step with it.
  struct Deg {
    int n;
    const orvik::Model *m;
    std::size_t nb;
  } degs[] = {{120, &m120, 1024}, {14, &m14, 4096}, {13, &m13, 4096}};
  // Random positions with their own times, sharing a radius, at one time,
  // at one time sharing a radius.
  Points r_small[3], r1_small[3], t1_small[3], t1r1_small[3];
  for (int d = 0; d < 3; ++d) {
    // Cutting copies to nb keeps a common prefix: the 1024 points used at degree 120 are the first
    // 1024 of the 4096 used at degrees 14 and 13.
    r_small[d] = rnd;
    r1_small[d] = rad1;
    t1_small[d] = time1;
    t1r1_small[d] = time1rad1;
    for (Points *q : {&r_small[d], &r1_small[d], &t1_small[d], &t1r1_small[d]})
      for (auto *v : {&q->fday, &q->rad, &q->theta, &q->phi})
        v->resize(degs[d].nb);
  }
  for (int d = 0; d < 3; ++d) {
    // D and the pointers below are captured by value, so each closure keeps its own degree after
    // the loop moves on. The point sets they lead to belong to the function and outlast all the
    // calls.
    const Deg D = degs[d];
    const std::string s = std::to_string(D.n);
    const Points *pr = &r_small[d], *p1 = &r1_small[d], *pt = &t1_small[d], *ptr = &t1r1_small[d];
    add("batch " + s, D.nb, [=] { batch(*D.m, S::internal, *pr, 0); });
    add("batch one time " + s, D.nb, [=] { batch(*D.m, S::internal, *pt, 0); });
    add("batch one time one radius " + s, D.nb, [=] { batch(*D.m, S::internal, *ptr, 0); });
    add("batch avx2 " + s, D.nb, [=] { batch(*D.m, S::internal, *pr, 4); });
    add("batch one radius " + s, D.nb, [=] { batch(*D.m, S::internal, *p1, 0); });
    add("point " + s, npt, [=] { points_one_by_one(*D.m, S::internal, *pr, npt); });
    add("libm floor " + s, D.nb, [=] { libm_floor(*pr, pr->size(), D.n, false); });
    add("libm floor one radius " + s, D.nb, [=] { libm_floor(*p1, p1->size(), D.n, true); });
    // The regrouped method: at one time (widest, AVX2, portable), a new time
    // at every point, single points through the point entry.
    constexpr auto R = orvik::Method::regrouped;
    add("regrouped one time " + s, D.nb, [=] { batch(*D.m, S::internal, *pt, 0, 1, R); });
    add("regrouped avx2 one time " + s, D.nb, [=] { batch(*D.m, S::internal, *pt, 4, 1, R); });
    add("regrouped portable one time " + s, D.nb, [=] { batch(*D.m, S::internal, *pt, 1, 1, R); });
    add("regrouped " + s, D.nb, [=] { batch(*D.m, S::internal, *pr, 0, 1, R); });
    add("regrouped point one time " + s, npt,
        [=] { points_one_by_one(*D.m, S::internal, *pt, npt, R); });
    add("regrouped point " + s, npt, [=] { points_one_by_one(*D.m, S::internal, *pr, npt, R); });
  }
  // Total field at one time against the internal batch.
  Points t1 = time1;
  for (auto *v : {&t1.fday, &t1.rad, &t1.theta, &t1.phi})
    v->resize(1024);
  // These three cases run on the same 1024 points, so the total over internal ratio shows what
  // adding the external field costs.
  add("internal one time 120", 1024, [&] { batch(m120, S::internal, t1, 0); });
  add("total one time 120", 1024, [&] { batch(m120, S::total, t1, 0); });
  add("external one time", 1024, [&] { batch(m120, S::external, t1, 0); });
  add("regrouped internal one time 120", 1024,
      [&] { batch(m120, S::internal, t1, 0, 1, orvik::Method::regrouped); });
  add("regrouped total one time 120", 1024,
      [&] { batch(m120, S::total, t1, 0, 1, orvik::Method::regrouped); });
  // The same leading 256 points of rnd that the \"external point\" case reads through r_small[0],
  // so the batch and the one-by-one path see the same positions and times.
  Points ser = rnd;
  for (auto *v : {&ser.fday, &ser.rad, &ser.theta, &ser.phi})
    v->resize(256);
  add("external series", 256, [&] { batch(m120, S::external, ser, 0); });
  add("external point", 256, [&] { points_one_by_one(m120, S::external, r_small[0], 256); });
  // Grids.
  const orvik::Grid g120 = make_grid(20, 360, ep), g14 = make_grid(90, 180, ep);
  // A grid of 20 x 360 x 2 levels listed as points (latitude, longitude,
  // level), as the command line's --grid gives them to the batch.
  static Points listed;
  // Gives 20 x 360 x 2 = 14400 points, with the level varying fastest. Latitudes become
  // colatitudes in radians, for example 84.55 degrees becomes 5.45 degrees before conversion.
  for (double la : g120.latitudes)
    for (double lo : g120.longitudes)
      for (double rad : {6771.2, 7071.2}) {
        listed.fday.push_back(ep);
        listed.rad.push_back(rad);
        listed.theta.push_back((90.0 - la) * kPi / 180.0);
        listed.phi.push_back(lo * kPi / 180.0);
      }
  // Time series: 16 positions, 512 times each (a new time at every point).
  static Points series;
  // All 512 times of a position lie next to each other, so neighbouring points share radius and
  // angles but never the time. Steps of 14.25 days run from 3650 days before the epoch to 3631.75
  // after it.
  for (std::size_t k = 0; k < 16; ++k)
    for (std::size_t q = 0; q < 512; ++q) {
      series.fday.push_back(ep - 3650.0 + 14.25 * static_cast<double>(q));
      series.rad.push_back(rnd.rad[k]);
      series.theta.push_back(rnd.theta[k]);
      series.phi.push_back(rnd.phi[k]);
    }
  add("batch series 120", series.size(), [&] { batch(m120, S::internal, series, 0); });
  add("batch grid listed 120 20x360x2", listed.size(),
      [&] { batch(m120, S::internal, listed, 0); });
  // The tag ends up in the case names, which the grid ratios at the end spell out in full.
  for (auto [gp, m, tag] : {std::tuple{&g120, &m120, std::string("120 20x360")},
                            std::tuple{&g14, &m14, std::string("14 90x180")}}) {
    const std::size_t n = gp->latitudes.size() * gp->longitudes.size();
    add("grid exact " + tag, n, [=] {
      orvik::GridOptions o;
      // Fixed at one thread, so the grid cases are comparable with the single-threaded batches.
      o.threads = 1;
      g_sink = m->grid(S::internal, *gp, o).x[0];
    });
    add("grid exact total " + tag, n, [=] {
      orvik::GridOptions o;
      o.threads = 1;
      g_sink = m->grid(S::total, *gp, o).x[0];
    });
    add("grid regrouped " + tag, n, [=] {
      orvik::GridOptions o;
      o.threads = 1;
      o.method = orvik::GridMethod::circle_regrouped;
      g_sink = m->grid(S::internal, *gp, o).x[0];
    });
  }
#ifdef ORVIK_HAVE_GEOGRAPHICLIB
  // All three are built from the full model and cut at N here, which matches the degree ranges set
  // on m14 and m13.
  static const auto &sh120 = gl_model(m120, 120), &sh14 = gl_model(m120, 14),
                    &sh13 = gl_model(m120, 13);
  const GeographicLib::SphericalHarmonic *shs[3] = {&sh120, &sh14, &sh13};
  for (int d = 0; d < 3; ++d) {
    const auto *sh = shs[d];
    const Points *pr = &r_small[d];
    add("GL " + std::to_string(degs[d].n), npt, [=] { gl_points(*sh, *pr, npt); });
  }
  // The count is written out and must follow the grid: 20 x 360 = 7200 here and 90 x 180 = 16200
  // below.
  add("GL circle 120 20x360", 7200,
      [&] { gl_circles(sh120, g120.latitudes, g120.longitudes, 6771.2); });
  add("GL circle 14 90x180", 16200,
      [&] { gl_circles(sh14, g14.latitudes, g14.longitudes, 6771.2); });
#endif
  for (Case &c : cs) { // warm-up and the repetitions of one sample
    // The first call absorbs one-off costs such as growing the output buffers, so the second one
    // gives a fairer estimate of a single run.
    c.fn();
    const double t0 = now();
    c.fn();
    const double one = now() - t0;
    // A call of 1.2 ms gets ceil(5 / 1.2) = 5 repetitions, and one of 20 ms gets 1. The lower
    // bound on the measured time prevents a division by zero when the clock shows no progress.
    c.reps = std::max(1, static_cast<int>(std::ceil(5e-3 / std::max(one, 1e-9))));
  }
  std::mt19937 shuf(7);
  std::vector<std::size_t> order(cs.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  for (int r = 0; r < rounds; ++r) {
    // A new order each round spreads slow drifts, such as clock speed or temperature, over all
    // cases instead of favouring those that run at a fixed place. The generator is seeded, so the
    // sequence of orders is repeatable.
    std::shuffle(order.begin(), order.end(), shuf);
    for (std::size_t k : order) {
      Case &c = cs[k];
      const double t0 = now();
      for (int q = 0; q < c.reps; ++q)
        c.fn();
      // Elapsed seconds over points times repetitions, scaled to microseconds: 10.24 ms for 5
      // repetitions of 1024 points is 2 us per point.
      c.t.push_back((now() - t0) / static_cast<double>(c.n * static_cast<std::size_t>(c.reps)) *
                    1e6);
    }
  }
  std::map<std::string, double> med, low;
  std::printf("%-28s %12s %12s\n", "case (one thread)", "median us", "min us");
  for (Case &c : cs) {
    med[c.name] = median(c.t);
    low[c.name] = *std::min_element(c.t.begin(), c.t.end());
    std::printf("%-28s %12.4f %12.4f\n", c.name.c_str(), med[c.name], low[c.name]);
  }
  // Divides the time per point of a by that of b, so a value above 1 means b is faster: 6 us
  // against 1.5 us prints 4.00. A row is left out when either case was not registered, which is
  // how the GeographicLib rows vanish in a build without that library.
  auto ratio = [&](const char *what, const std::string &a, const std::string &b) {
    if (med.count(a) && med.count(b))
      std::printf("%-58s %8.2f %8.2f\n", what, med[a] / med[b], low[a] / low[b]);
  };
  std::printf("\nratios (same run; of the medians, of the minima; %d interleaved rounds)\n",
              rounds);
  for (const char *d : {"120", "14", "13"}) {
    const std::string s = d;
    ratio(("GeographicLib / batch, random points at one time, degree " + s).c_str(), "GL " + s,
          "batch one time " + s);
    ratio(("GeographicLib / batch, one time and one radius, degree " + s).c_str(), "GL " + s,
          "batch one time one radius " + s);
    ratio(("GeographicLib / batch, random points and times, degree " + s).c_str(), "GL " + s,
          "batch " + s);
    ratio(("GeographicLib / batch avx2, random points and times, degree " + s).c_str(), "GL " + s,
          "batch avx2 " + s);
    ratio(("GeographicLib / batch, one radius, random times, degree " + s).c_str(), "GL " + s,
          "batch one radius " + s);
    ratio(("point path / batch, degree " + s).c_str(), "point " + s, "batch " + s);
    ratio(("GeographicLib / regrouped, random points at one time, degree " + s).c_str(), "GL " + s,
          "regrouped one time " + s);
    ratio(("GeographicLib / regrouped avx2, random points at one time, degree " + s).c_str(),
          "GL " + s, "regrouped avx2 one time " + s);
    ratio(("GeographicLib / regrouped portable, random points at one time, degree " + s).c_str(),
          "GL " + s, "regrouped portable one time " + s);
    ratio(("regrouped one time / a new time at every point (throughput), degree " + s).c_str(),
          "regrouped one time " + s, "regrouped " + s);
    ratio(("GeographicLib / regrouped point entry, one time, degree " + s).c_str(), "GL " + s,
          "regrouped point one time " + s);
    ratio(("GeographicLib / regrouped point entry, own times, degree " + s).c_str(), "GL " + s,
          "regrouped point " + s);
    ratio(("exact batch / regrouped, one time, degree " + s).c_str(), "batch one time " + s,
          "regrouped one time " + s);
    ratio(("GeographicLib / libm floor (the most any exact batch reaches), degree " + s).c_str(),
          "GL " + s, "libm floor " + s);
    ratio(("GeographicLib / libm floor, one radius, degree " + s).c_str(), "GL " + s,
          "libm floor one radius " + s);
    ratio(("libm floor / batch (share of the batch in C-library calls), degree " + s).c_str(),
          "libm floor " + s, "batch " + s);
  }
  // The left side is the cost at random points, not on the grid itself; this works because both
  // figures are per point.
  ratio("GeographicLib per point / grid exact, 120 20x360", "GL 120", "grid exact 120 20x360");
  ratio("GeographicLib per point / grid exact, 14 90x180", "GL 14", "grid exact 14 90x180");
  ratio("batch random / batch time series, degree 120", "batch 120", "batch series 120");
  ratio("GeographicLib per point / batch of a listed grid, 120 20x360x2", "GL 120",
        "batch grid listed 120 20x360x2");
  ratio("GeographicLib circle / grid regrouped, 120 20x360", "GL circle 120 20x360",
        "grid regrouped 120 20x360");
  ratio("GeographicLib circle / grid regrouped, 14 90x180", "GL circle 14 90x180",
        "grid regrouped 14 90x180");
  ratio("grid total / grid internal, exact, 120 20x360", "grid exact total 120 20x360",
        "grid exact 120 20x360");
  ratio("total one time / internal one time, 120", "total one time 120", "internal one time 120");
  ratio("regrouped: total one time / internal one time, 120", "regrouped total one time 120",
        "regrouped internal one time 120");
  ratio("external point path / external batch, one time", "external point", "external one time");
  ratio("external point path / external batch, new time per point", "external point",
        "external series");
}

// A batch on all cores against as many single-threaded processes run
// together, alternated `rounds` times (threads first, then processes).
void run_threads(std::size_t n, int rounds) {
  const orvik::Model m = make_model();
  // The library call may return 0 when the core count is unknown; the lower bound keeps the
  // division below valid.
  const unsigned nt = std::max(1u, std::thread::hardware_concurrency());
  const Points p = random_points(n, m.epoch_day(), false, false, 11);
  // An untimed threaded batch, so that the first round does not carry the start-up costs alone.
  batch(m, orvik::Source::internal, random_points(2048, m.epoch_day(), false, false, 1), 0, 0);
  // Rounds down: 1000000 points on 12 cores give 83333 each, leaving 4 out. The rate below
  // therefore counts share times the number of children, not n.
  const std::size_t share = n / nt;
  // Every child evaluates this same leading share, not a different slice of p.
  Points part = p;
  for (auto *v : {&part.fday, &part.rad, &part.theta, &part.phi})
    v->resize(share);
  std::vector<double> thr_t, thr_p, ratio;
  for (int r = 0; r < rounds; ++r) {
    double t0 = now();
    batch(m, orvik::Source::internal, p, 0, 0);
    const double t_threads = now() - t0;
    // The clock starts before the forks, so creating the processes and waiting for them count
    // towards their time.
    t0 = now();
    std::vector<pid_t> kids;
    for (unsigned k = 0; k < nt; ++k) {
      const pid_t pid = fork();
      if (pid == 0) {
        batch(m, orvik::Source::internal, part, 0, 1);
        // Leaves without running exit handlers, static destructors or stdio flushing. A normal
        // exit would have each child print the parent's pending output again and destroy the
        // static temporary directory object it inherited.
        _exit(0);
      }
      // A failed fork returns a negative value and is not recorded, so the rate covers only
      // children that really ran.
      if (pid > 0) kids.push_back(pid);
    }
    // Waiting for them one after another still ends when the slowest has finished, whatever order
    // they finish in, and it also reaps them.
    for (pid_t pid : kids)
      waitpid(pid, nullptr, 0);
    const double t_procs = now() - t0;
    thr_t.push_back(static_cast<double>(n) / t_threads);
    thr_p.push_back(static_cast<double>(share * kids.size()) / t_procs);
    ratio.push_back(thr_t.back() / thr_p.back());
    std::printf("round %d: %u threads on %zu points %.3f s (%.0f points/s); %zu processes of %zu "
                "points %.3f s (%.0f points/s); ratio %.2f\n",
                r + 1, nt, n, t_threads, thr_t.back(), kids.size(), share, t_procs, thr_p.back(),
                ratio.back());
  }
  std::printf("internal degree 120, median points/s: %u threads %.0f, %u processes %.0f\n", nt,
              median(thr_t), nt, median(thr_p));
  // The median of the per-round ratios, not the ratio of the two medians above, so each threaded
  // run is set against the processes that ran right after it.
  std::printf("threads / processes throughput, median of %d rounds: %.2f\n", rounds, median(ratio));
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "threads") == 0) {
    // Parsed as a floating-point number, so a count such as 1e6 is accepted.
    run_threads(argc > 2 ? static_cast<std::size_t>(std::atof(argv[2])) : 1000000,
                argc > 3 ? std::atoi(argv[3]) : 3);
    return 0;
  }
  // For profilers: one case, repeated (loop DEGREE [CALLS] [one-radius]).
  if (argc > 2 && std::strcmp(argv[1], "loop") == 0) {
    orvik::Model m = make_model();
    m.set_degree_range(1, std::atoi(argv[2]));
    // Read only as the fourth argument, so the number of calls has to be given as well to use it.
    const bool one_radius = argc > 4 && std::strcmp(argv[4], "one-radius") == 0;
    const Points p = random_points(4096, m.epoch_day(), one_radius, false, 1);
    for (int k = 0; k < (argc > 3 ? std::atoi(argv[3]) : 100); ++k)
      batch(m, orvik::Source::internal, p, 0);
    return 0;
  }
  // Without an argument 21 rounds are run; the odd number makes the median an actual middle
  // sample.
  run_table(argc > 1 ? std::atoi(argv[1]) : 21);
  return 0;
}
