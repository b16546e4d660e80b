/*
 * demo_common.h - what the three example programs share: the model file
 * names, the model record, the point generator and the output formats.
 * Plain C99.
 */
#ifndef ORVIK_DEMO_COMMON_H
#define ORVIK_DEMO_COMMON_H

#include <stdio.h>

#include "orvik3d1.h"
#include "tmodel.h"

#define DEMO_MAIN_FILE "D/orvik-3.1.cof"
#define DEMO_SM_FILE "D/sm2geo_coeff"
#define DEMO_GSM_FILE "D/gsm2geo_coeff"

#define DEMO_ECHO_FORMAT "<- %8.2f %10.2f %9.4f %9.4f   %8.2f %8.2f %8.2f\n"
#define DEMO_RESULT_FORMAT "-> %10.2f %10.2f %10.2f %10.2f  %10.2f%10.2f%10.2f\n\n"

/* Inputs of one synthetic point. */
typedef struct {
  double fday, r, theta, phi, E_st, I_st, IMF_By;
} demo_point;

/* The point of counter i: 33.07 days later, 50 km higher, 15.2 degrees
 * further south and 22 degrees further east per step, from day 300.1 on the
 * reference sphere at colatitude 3 degrees, longitude 0. */
static inline demo_point demo_make_point(int i) {
  const double pi = 3.141592653589793;
  demo_point p;
  p.fday = 33.07 * i + 300.1;
  p.r = 6371.2 + 50 * i;
  p.theta = (15.2 * i + 3.0) * pi / 180;
  p.phi = (22 * i) * pi / 180;
  p.IMF_By = i - 5.0;
  p.E_st = -10.0 * i;
  p.I_st = 0.3 * p.E_st;
  return p;
}

/* Loads the model from the fixed file names. Returns 0, or the loader's
 * status when the main file could not be opened (its message is already
 * printed); every other load failure ends the process inside the library. */
static inline int demo_load(tmodel *model) {
  return orvik_open_file_mp(DEMO_MAIN_FILE, DEMO_SM_FILE, DEMO_GSM_FILE, model, (long)sizeof *model,
                            0);
}

#endif /* ORVIK_DEMO_COMMON_H */
