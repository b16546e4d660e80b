// The limits of the model record as the core uses them: the public constants
// of orvik/constants.hpp (one definition for the core and every front end),
// checked here against the macros of the C headers.
#pragma once

#include "orvik/constants.hpp"
#include "tmodel.h"

namespace orvik::detail {

static_assert(record_size == ORVIK_MODEL_NBYTES);
static_assert(max_internal_degree == MAX_0_DEG);
static_assert(max_external_degree == ORVIK_MAX_EXT_DEG);
static_assert(external_coefficients == ORVIK_NCOEFF_EXT);
static_assert(max_harmonics == ORVIK_MAX_HARM);

} // namespace orvik::detail
