// The documented control commands, written exactly. The C entry orvik_control
// reads commands by the prefix rules of the command language; the C++
// interface and the front ends accept only these forms.
#include <cctype>

#include "orvik/orvik.hpp"

namespace orvik {

namespace {

// Removes `prefix` from the front of s; false when s does not start with it.
bool take(std::string_view &s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// A keyword followed by a blank or an underscore.
bool take_keyword(std::string_view &s, std::string_view keyword) {
  if (!take(s, keyword) || s.empty() || (s.front() != ' ' && s.front() != '_')) return false;
  s.remove_prefix(1);
  return true;
}

// Whether s is the NO (or RESET) name of a part of the external field.
bool is_part_word(std::string_view s, bool no_family) {
  for (const PartInfo &p : external_parts) {
    const std::string_view word = no_family ? p.no_word : p.reset_word;
    if (!word.empty() && s == word) return true;
  }
  return false;
}

bool take_digits(std::string_view &s) {
  std::size_t k = 0;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
    ++k;
  s.remove_prefix(k);
  return k > 0;
}

bool is_range_separator(char c) { return c == ' ' || c == ',' || c == '/' || c == '-'; }

// What follows DEGREE: RESET, or a range behind one of ' ', '-', '=', '_'.
bool is_degree_argument(std::string_view s) {
  if (s == "RESET") return true;
  if (s.empty() || (s.front() != ' ' && s.front() != '-' && s.front() != '=' && s.front() != '_'))
    return false;
  s.remove_prefix(1);
  if (s == "RESET") return true;
  if (!take_digits(s)) return false;
  if (s.empty() || !is_range_separator(s.front())) return false;
  while (!s.empty() && is_range_separator(s.front()))
    s.remove_prefix(1);
  return take_digits(s) && s.empty();
}

} // namespace

bool is_documented_command(std::string_view s) noexcept {
  if (take(s, "DEGREE")) return is_degree_argument(s);
  if (take_keyword(s, "NO")) return is_part_word(s, true);
  if (take_keyword(s, "RESET")) return is_part_word(s, false);
  if (take_keyword(s, "VERBOSE")) return s == "ON" || s == "OFF";
  return false;
}

const char *documented_commands() noexcept {
  return "the commands are DEGREE MIN MAX, DEGREE RESET, NO SM, NO GSM_IND, NO GSM_IMFBY_IND, "
         "NO GSM, NO IMFBY, NO EST_FAC, NO EST, NO IST, RESET SM, RESET GSM_IND, RESET GSM, "
         "RESET IMFBY_IND, RESET IMFBY, RESET EST_FAC, RESET EST, RESET IST, VERBOSE ON, "
         "VERBOSE OFF";
}

} // namespace orvik
