// The C entry of the external and induced field, and its verbose echo: the
// inputs, then each of the eight part sets synthesised alone with the literal
// synthesis (magfdz for an induced set, magfdz_ext for an external one).
#include "common/message.hpp"
#include "field/external.hpp"
#include "orvik3d1.h"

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
  double p[kExternalLegendre], dp[kExternalLegendre];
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
