// Time helpers: ISO-8601 UTC texts <-> the library's day count.
#include <stdexcept>
#include <string>

#include "bindings.hpp"

namespace orvik::python {

// Registers two module functions that turn ISO texts into day counts and back, passing the
// library's refusals on as ValueError.
void bind_time(py::module_ &m) {
  m.def(
      "day_from_iso",
      [](const std::string &text) {
        const auto d = orvik::try_day_from_iso(text);
        // An empty optional carries no reason, so the message quotes the text itself.
        if (!d) throw py::value_error("orvik: not an ISO-8601 UTC date: '" + text + "'");
        return *d;
      },
      py::arg("text"),
      "Days from 2000-01-01T00:00 UT of an ISO-8601 UTC text such as '2005-06-30T12:00Z'.");
  m.def(
      "iso_from_day",
      [](double day, int decimals) {
        try {
          return orvik::iso_from_day(day, decimals);
        } catch (const std::invalid_argument &e) {
          // Covers decimals outside 0..9 and days outside the years 0000..9999.
          throw py::value_error(e.what());
        }
      },
      py::arg("day"), py::arg("decimals") = 0,
      "ISO-8601 UTC text 'YYYY-MM-DDThh:mm:ssZ' of a day count, seconds to `decimals` decimals.");
}

} // namespace orvik::python
