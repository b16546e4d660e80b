/*
 * tmodel.h - the model record of the orvik field model library.
 *
 * One fixed-size record of 455744 bytes holds everything an evaluation needs:
 * control slots, degrees, epoch, all coefficient arrays and both rotation
 * tables. It holds no pointers, so any double-aligned block of the right size
 * can carry it (the MATLAB plug-ins keep it inside a 1 x 56969 double array).
 *
 * Compiles as C99 and as C++.
 */
#ifndef ORVIK_TMODEL_H
#define ORVIK_TMODEL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Highest degree of the static internal coefficients. */
#define MAX_0_DEG 120
/* Highest degree of each set of secular-variation coefficients. */
#define MAX_V_DEG 20
/* Highest degree of the SM and GSM external coefficients. */
#define ORVIK_MAX_EXT_DEG 3
/* Highest number of daily and annual harmonics the evaluation can hold. */
#define ORVIK_MAX_HARM 6

/* Sizes of the coefficient arrays (degrees 1..N take N(N+2) positions). */
#define ORVIK_NCOEFF_INT (MAX_0_DEG * (MAX_0_DEG + 2)) /* 14640 */
#define ORVIK_NCOEFF_SV (MAX_V_DEG * (MAX_V_DEG + 2))  /* 440 */
#define ORVIK_NCOEFF_EXT 15
#define ORVIK_NCOEFF_IMFBY 3
#define ORVIK_SM2GEO_NCOEFF 2925   /* 15*15*13 */
#define ORVIK_GSM2GEO_NCOEFF 38025 /* 15*15*13*13 */

/* Size of the record in bytes; part of the interface. */
#define ORVIK_MODEL_NBYTES 455744L
/* Number of doubles in the MATLAB model array (one more than the record). */
#define ORVIK_MODEL_ARRAY_NUMEL 56969

/* Control slot indices. */
enum {
  CTRL_DEG_INT = 0,    /* highest internal degree that may be requested */
  CTRL_DEG_1ST = 1,    /* degree of first-derivative coefficients (informational) */
  CTRL_DEG_2ND = 2,    /* degree of second-derivative coefficients (informational) */
  CTRL_DEG_3RD = 3,    /* degree of third-derivative coefficients (informational) */
  CTRL_SM = 4,         /* degree of the static SM external part; 0 = off */
  CTRL_SM_IND = 5,     /* degree of the field induced by the SM part; 0 = off */
  CTRL_EST = 6,        /* > 0: Est-driven SM part on */
  CTRL_IST = 7,        /* > 0: Ist-driven SM part on */
  CTRL_GSM = 8,        /* degree of the static GSM external part; 0 = off */
  CTRL_GSM_IND = 9,    /* degree of the field induced by the GSM part; 0 = off */
  CTRL_IMFBY = 10,     /* degree (0 or 1) of the IMF-By-driven GSM part */
  CTRL_IMFBY_IND = 11, /* degree (0 or 1) of the field induced by the IMF-By part */
  CTRL_EST_FAC = 12,   /* >= 1: Est and Ist are scaled by est_fac */
  CTRL_DEG_MIN = 13,   /* lowest internal degree summed */
  CTRL_DEG_MAX = 14,   /* highest internal degree summed */
  CTRL_NSLOTS = 15
};

/* 15 signed 32-bit control slots. */
typedef int tcontrol[CTRL_NSLOTS];

/* Rotation tables (declared again, identically, in x2geo.h). */
typedef double tsm2geo_coeff[ORVIK_SM2GEO_NCOEFF];
typedef double tgsm2geo_coeff[ORVIK_GSM2GEO_NCOEFF];

/* The model record. Field order, widths and total size are fixed. */
typedef struct {
  tcontrol control;                 /* working control slots */
  tcontrol default_control;         /* loaded defaults (read by the RESET commands) */
  int verbose;                      /* non-zero: diagnostic echoes on standard output */
  int deg_imfby;                    /* 1 once an IMF-By section was read */
  int deg_sm;                       /* degree of the SM external section */
  int deg_gsm;                      /* degree of the GSM external section */
  int deg_int;                      /* degree of the static internal coefficients */
  int deg_1st;                      /* highest degree with first time derivatives */
  int deg_2nd;                      /* highest degree with second time derivatives */
  int deg_3rd;                      /* highest degree with third time derivatives */
  double ref_day;                   /* epoch, days from 2000.0 (365.25-day years) */
  double imfby[ORVIK_NCOEFF_IMFBY]; /* IMF-By coefficients, degree 1 */
  double est_fac;                   /* scale factor for Est and Ist */
  double sm[ORVIK_NCOEFF_EXT];      /* SM external coefficients, nT */
  double gsm[ORVIK_NCOEFF_EXT];     /* GSM external coefficients, nT */
  double g[ORVIK_NCOEFF_INT];       /* static internal coefficients at the epoch, nT */
  double gs[ORVIK_NCOEFF_SV];       /* first time derivatives, nT/yr */
  double gss[ORVIK_NCOEFF_SV];      /* second time derivatives, nT/yr^2 */
  double gsss[ORVIK_NCOEFF_SV];     /* third time derivatives, nT/yr^3 */
  int sm2geo_deg_ext;               /* external degree of the SM rotation file */
  int sm2geo_deg_day;               /* daily harmonics of the SM rotation file */
  tsm2geo_coeff coeff_sm2geo;       /* SM rotation coefficients */
  int sm2geo_ncoeff;                /* result of sm2geo_init */
  int gsm2geo_deg_ext;              /* external degree of the GSM rotation file */
  int gsm2geo_deg_day;              /* daily harmonics of the GSM rotation file */
  int gsm2geo_deg_ann;              /* annual harmonics of the GSM rotation file */
  tgsm2geo_coeff coeff_gsm2geo;     /* GSM rotation coefficients */
  int gsm2geo_ncoeff;               /* result of gsm2geo_init */
} tmodel;

/* Position of the coefficient of degree n, order m (m < 0: sine term). */
static inline int indx(int n, int m) {
  return m == 0 ? n * n - 1 : (m > 0 ? n * n + 2 * m - 2 : n * n - 2 * m - 1);
}

/* Order at position i within a degree: 0, 1, -1, 2, -2, ... */
static inline int i2m(int i) { return i == 0 ? 0 : ((i & 1) ? (i + 1) / 2 : -(i / 2)); }

/* The larger of two ints. */
static inline int imax(int x, int y) { return x > y ? x : y; }

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_TMODEL_H */
