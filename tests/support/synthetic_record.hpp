// A model record filled as the loader fills it, from the seeded synthetic
// model of tools/modelgen (internal coefficients only).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "modelgen/synthetic_model.hpp"
#include "tmodel.h"

namespace orvik::testing {

inline std::unique_ptr<tmodel> make_record(std::uint64_t seed, int deg_int, int deg_sv,
                                           double epoch = 2005.0) {
  auto m = std::make_unique<tmodel>();
  // Whatever the code below leaves alone stays at this zero: the external parts and the derivative
  // coefficients above their own degree.
  std::memset(m.get(), 0, sizeof(tmodel));
  orvik::modelgen::SyntheticOptions o;
  o.seed = seed;
  o.deg_int = deg_int;
  o.deg_sv = deg_sv;
  o.external = false;
  const auto content = orvik::modelgen::synthetic_main_spec(o);
  m->deg_int = deg_int;
  m->deg_1st = content.deg_1st;
  m->deg_2nd = content.deg_2nd;
  m->deg_3rd = content.deg_3rd;
  // Days counted from 2000.0 in years of 365.25 days: the default epoch 2005.0 gives 5 * 365.25 =
  // 1826.25.
  m->ref_day = (epoch - 2000.0) * 365.25;
  for (int n = 1; n <= deg_int; ++n)
    for (int mm = 0; mm <= n; ++mm) {
      const auto c = content.coeff(n, mm);
      // c holds four pairs, one per array: c[2 * a] goes to order mm and c[2 * a + 1] to order
      // -mm. Order 0 has no second entry, so that half is skipped.
      double *arr[4] = {m->g, m->gs, m->gss, m->gsss};
      const int lim[4] = {deg_int, m->deg_1st, m->deg_2nd, m->deg_3rd};
      for (int a = 0; a < 4; ++a) {
        if (n > lim[a]) continue;
        arr[a][indx(n, mm)] = c[2 * a];
        if (mm > 0) arr[a][indx(n, -mm)] = c[2 * a + 1];
      }
    }
  m->control[CTRL_DEG_INT] = deg_int;
  m->control[CTRL_DEG_1ST] = m->deg_1st;
  m->control[CTRL_DEG_2ND] = m->deg_2nd;
  m->control[CTRL_DEG_3RD] = m->deg_3rd;
  // The copy is taken before the four settings below, so the defaults hold the degrees alone.
  std::memcpy(m->default_control, m->control, sizeof(tcontrol));
  m->control[CTRL_EST] = 1;
  m->control[CTRL_IST] = 1;
  m->control[CTRL_DEG_MIN] = 1;
  m->control[CTRL_DEG_MAX] = deg_int;
  return m;
}

} // namespace orvik::testing
