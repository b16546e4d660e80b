// The literal drivers of the internal and external field: the algorithms as
// written, over the literal C entries (plmbar, magfdz, magfdz_ext, sm2geo,
// sm2geo_green, gsm2geo, gsm2geo_green). They live in the reference library
// orvik_reference, which only the tests, benchmarks and fuzzers link: the
// bit-identity tests compare every fast path of the shipped library with
// them. Neither prints; both clamp the degrees of an edited record as the fast
// paths do (internal_range, external_limits).
#pragma once

#include "tmodel.h"

namespace orvik::detail {

// plmbar, then magfdz with its per-coefficient arrays (about 690 KB of
// working storage per thread, allocated on first use).
void internal_field_literal(const tmodel &m, double fday, double rad, double theta, double phi,
                            double &x, double &y, double &z, double &f);

// The external and induced field step by step: rotations, transfer arrays,
// induced sums, then magfdz and magfdz_ext to degree 3.
void external_field_literal(const tmodel &m, double fday, double rad, double theta, double phi,
                            double est, double ist, double imf_by, double &x, double &y, double &z);

} // namespace orvik::detail
