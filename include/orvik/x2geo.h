/*
 * x2geo.h - rotation tables, transfer arrays and the SM/GSM rotation modules.
 *
 * The SM and GSM rotation coefficient files hold, for every source-frame
 * coefficient and every geographic coefficient of the same degree, the
 * rotation factor as a Fourier series in time (daily harmonics for SM, daily
 * times annual harmonics for GSM). fday counts days from 2000-01-01T00:00 UT.
 */
#ifndef ORVIK_X2GEO_H
#define ORVIK_X2GEO_H

#include "tmodel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Transfer arrays: [source index][geographic index][harmonic 0..6]. */
typedef double tsm2geo_green[ORVIK_NCOEFF_EXT][ORVIK_NCOEFF_EXT][ORVIK_MAX_HARM + 1];
typedef double tgsm2geo_green[ORVIK_NCOEFF_EXT][ORVIK_NCOEFF_EXT][ORVIK_MAX_HARM + 1];

/* Readers. They end the process on any error (statuses 21..23 for SM,
 * 11..13 for GSM); the loader uses their non-exiting forms. Return the table
 * capacity ncoeff the header asks for. */
int sm2geo_init(const char *fname, int *deg_ext, int *deg_day, int maxcoeff, double *coeff);
int gsm2geo_init(const char *fname, int *deg_ext, int *deg_day, int *deg_ann, int maxcoeff,
                 double *coeff);

/* Rotations of source-frame coefficients to geographic ones at time fday. */
int sm2geo(double fday, int deg_want, int deg_ext, int deg_day, const double *coeff,
           const double *smcoeff, double *geocoeff);
int sm2geo_green(double fday, int deg_want, int deg_ext, int deg_day, const double *coeff,
                 tsm2geo_green green_day_r, tsm2geo_green green_day_i);
int gsm2geo(double fday, int deg_want, int deg_ext, int deg_day, int deg_ann, const double *coeff,
            const double *gsmcoeff, double *geocoeff);
int gsm2geo_green(double fday, int deg_want, int deg_ext, int deg_day, int deg_ann,
                  const double *coeff, tgsm2geo_green green_day_r, tgsm2geo_green green_day_i,
                  tgsm2geo_green green_ann_r, tgsm2geo_green green_ann_i);

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_X2GEO_H */
