#include "store/check.hpp"

namespace orvik::detail {

bool check_record(const tmodel &, std::string *why) {
  if (why) *why = "not yet implemented";
  return false;
}

} // namespace orvik::detail
