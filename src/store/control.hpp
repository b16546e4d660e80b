// Control commands: helpers of orvik_control shared with the C++ API and with
// its tests.
#pragma once

#include "tmodel.h"

namespace orvik::detail {

// Reads the two integers of a degree range ("1 14", "14,1", "1/14", "1-14").
// Returns 1 and stores them in g1, g2 when two integers were found, else 0.
int orvik_extract_deg(const char *parstring, int *g1, int *g2);

// The degree-range steps of "DEGREE lo hi": the bounds are exchanged when
// lo > hi, a lower bound below 1 becomes 1 and an upper bound above control
// slot 0 becomes slot 0 (each with its note quoting `action`), then both are
// stored in slots 13 and 14.
void set_degree_range(tmodel &m, int lo, int hi, const char *action);

// "DEGREE RESET": slot 13 to 1, slot 14 to default_control slot 0.
void reset_degree_range(tmodel &m);

} // namespace orvik::detail
