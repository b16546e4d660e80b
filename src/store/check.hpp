// Validation of a model record handed in from outside (a MATLAB model array,
// a fuzzer input): accepts every record the loader, any sequence of control
// commands and the evaluations can produce, and rejects any record that could
// make an evaluation read or write outside an array.
#pragma once

#include <string>

#include "tmodel.h"

namespace orvik::detail {

// True when the record is sound; otherwise false and *why (when not null)
// names the first offending field and its value. Coefficient values are not
// examined (non-finite values pass).
bool check_record(const tmodel &m, std::string *why);

} // namespace orvik::detail
