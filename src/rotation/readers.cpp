#include "rotation/readers.hpp"

namespace orvik::detail {
int read_sm2geo(std::string_view, const char *, int *, int *, int, double *, int *, std::string *) {
  return 23;
}
int read_gsm2geo(std::string_view, const char *, int *, int *, int *, int, double *, int *,
                 std::string *) {
  return 13;
}
} // namespace orvik::detail
