#include "store/loader.hpp"

namespace orvik::detail {

int load_model(const char *, const char *, const char *, tmodel *, long, int, std::string *) {
  return 39;
}
int load_model_from_text(std::string_view, std::string_view, std::string_view, tmodel *, int,
                         std::string *) {
  return 39;
}
int load_main_from_text(std::string_view, const char *, tmodel *, int, std::string *) { return 39; }
int load_main_file(const char *, tmodel *, int, std::string *) { return 39; }

} // namespace orvik::detail
