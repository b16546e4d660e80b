// Control commands: helpers of orvik_control shared with its tests.
#pragma once

namespace orvik::detail {

// Reads the two integers of a degree range ("1 14", "14,1", "1/14", "1-14").
// Returns 1 and stores them in g1, g2 when two integers were found, else 0.
int orvik_extract_deg(const char *parstring, int *g1, int *g2);

} // namespace orvik::detail
