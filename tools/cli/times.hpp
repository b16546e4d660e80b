// Times given on the command line (--at, --series START END).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings.hpp"

namespace orvik::cli {

/// The day count (days from 2000-01-01T00:00 UT) of a time argument. In any
/// format: an ISO-8601 UTC time (orvik::try_day_from_iso), a month "YYYY-MM"
/// (its first day, 00:00 UT) or "now" (the current UTC time of the system
/// clock, to the whole second). A number is a decimal year in the year format, a day count in the
/// day format, and no time in the iso format (it would be ambiguous); NaN
/// passes through. No value for other text.
std::optional<double> time_argument(std::string_view text, TimeFormat fmt);

/// Message for a time argument of `option` that is not a time: the accepted
/// forms, and for a number in the iso format the --time option it needs.
std::string time_argument_error(const std::string &option, std::string_view text, TimeFormat fmt);

} // namespace orvik::cli
