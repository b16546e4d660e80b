/*
 * orvik3d1.h - the C entries of the orvik field model library.
 *
 * Units: time fday in days from decimal year 2000.0 (2000-01-01T00:00 UT,
 * 365.25-day years); radius in km; colatitude and east longitude in radians;
 * Est, Ist, IMF-By in nT; field in nT, x north, y east, z down.
 *
 * Compiles as C99 and as C++. Every entry has C linkage.
 */
#ifndef ORVIK_ORVIK3D1_H
#define ORVIK_ORVIK3D1_H

#include <stddef.h>

#include "tmodel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Model store ------------------------------------------------------- */

/* Load a model from the main model file and the SM and GSM rotation files.
 * Returns 0, or 38 when the main file cannot be opened (message printed).
 * Every other failure prints its message and ends the process with its
 * status (31, 32..36, 39; 21..23 SM file; 11..13 GSM file). */
int orvik_open_file_mp(const char *mainfname, const char *sm2geocf, const char *gsm2geocf,
                       tmodel *model, long model_nbytes, int verbose);

/* The same load without ending the process: returns 0 or the status of the
 * failure (the same numbers as above) and copies the failure's message
 * (without printing it) into msg, truncated to msg_len bytes including the
 * terminator; msg may be NULL when msg_len is 0. On failure the record is
 * left cleared (apart from verbose), never half-loaded; storage smaller than
 * 455744 bytes (status 31) is not touched. Verbose echoes still go to the
 * message sink. */
int orvik_try_open_file_mp(const char *mainfname, const char *sm2geocf, const char *gsm2geocf,
                           tmodel *model, long model_nbytes, int verbose, char *msg,
                           size_t msg_len);

/* Import an SHC or COF model file (format told by its content) into a
 * caller's record: the record of the time interval that holds day fday (a
 * COF or single-epoch SHC file has one; a piecewise-linear SHC file one per
 * interval between its epochs, the first and last extended beyond them).
 * max_degree 0 keeps every degree (a file above degree 120 fails), 1..120
 * drops the degrees above it. The record has no external part and no
 * rotation tables (those parts evaluate to 0). Returns 0, 31 (storage too
 * small, not touched), 38 (file cannot be opened) or 40 (malformed or
 * unsupported file; the message names the file, the line and what was
 * expected), with the message in msg as for orvik_try_open_file_mp. On
 * failure the record is left cleared. Never ends the process. The record
 * gives the field of its interval only: a time in another interval of a
 * piecewise-linear file needs that interval's record (orvik_import_models). */
int orvik_import_model(const char *path, double fday, int max_degree, tmodel *model,
                       long model_nbytes, char *msg, size_t msg_len);

/* Import every time interval of an SHC or COF model file: the records of all
 * intervals, in time order, into a caller's array of records (models[0] the
 * first interval), and their number into *count (count may be NULL). A record
 * holds one interval only: evaluate each time on the record that
 * orvik_model_at picks for it. Storage (models_nbytes) smaller than *count
 * records, or models NULL, gives status 31 with *count set and nothing
 * written, so a caller may ask for the count first. Otherwise as
 * orvik_import_model (0, 38, 40; the message in msg; never ends the
 * process). A model whose time dependence records cannot hold (an SHC file
 * of splines beyond piecewise-linear ones, or of several blocks) is refused
 * with status 40: records would give one time's field at every time. */
int orvik_import_models(const char *path, int max_degree, tmodel *models, long models_nbytes,
                        int *count, char *msg, size_t msg_len);

/* The record among count records of increasing epochs (as orvik_import_models
 * gives them) of the interval that holds day fday: the last whose epoch is at
 * or before fday, the first before the first epoch and for NaN (the rule of
 * the C++ API). NULL when models is NULL or count < 1. */
tmodel *orvik_model_at(tmodel *models, int count, double fday);

/* Apply one control command (DEGREE, NO, RESET, VERBOSE families).
 * Returns 0, 1 or the restored slot value; -1 for an illegal command. */
int orvik_control(tmodel *model, const char *action);

/* ---- Field evaluation -------------------------------------------------- */

/* Internal field at one point; always returns 0. */
int orvik_internal_field_mp(tmodel *model, double fday, double rad, double theta, double phi,
                            double *x, double *y, double *z, double *f);

/* External and induced field at one point; always returns 0. est = 9999.0
 * switches the Est and Ist parts off. */
int orvik_external_field_mp(tmodel *model, double fday, double rad, double theta, double phi,
                            double est, double ist, double imf_by, double *x, double *y, double *z);

/* Internal plus external field; f is recomputed from the summed components. */
int orvik_field_mp(tmodel *model, double fday, double rad, double theta, double phi, double est,
                   double ist, double imf_by, double *x, double *y, double *z, double *f);

/* ---- Spherical-harmonic numerics (every argument by address) ------------ */

/* Normalised associated Legendre functions and their theta-derivatives for
 * z = cos(theta), degrees 0..lmax, triangular layout l(l+1)/2 + m.
 * inorm 1 = Schmidt semi-normalised, 2 = fully normalised.
 * Returns 0, -1 (lmax or z out of range), -2 (bad inorm). */
int plmbar(double *p, double *dp, const double *z, const int *lmax, const int *inorm);

/* Synthesis of an internal-source expansion at one point. Always returns 0. */
int magfdz(const double *p, const double *dp, const double *theta, const double *phi,
           const double *r, const int *lmax, const double *g, double *dx, double *dy, double *dz,
           double *dpot, double *x, double *y, double *z, double *h, double *f, double *ainc,
           double *d, double *pot);

/* Synthesis of an external-source expansion at one point. Always returns 0. */
int magfdz_ext(const double *p, const double *dp, const double *theta, const double *phi,
               const double *r, const int *lmax, const double *g, double *dx, double *dy,
               double *dz, double *dpot, double *x, double *y, double *z, double *h, double *f,
               double *ainc, double *d, double *pot);

/* ---- Messages ---------------------------------------------------------- */

/* Every library message (errors and verbose echoes) goes to the message
 * sink. The default sink writes to standard output. A sink receives one
 * formatted piece of text at a time. Passing NULL restores the default.
 * The sink is process-wide. */
typedef void (*orvik_message_sink)(const char *text, void *user);
void orvik_set_message_sink(orvik_message_sink sink, void *user);

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_ORVIK3D1_H */
