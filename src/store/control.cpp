// Control commands: DEGREE, NO, RESET and VERBOSE families. They change only
// the working control slots and the echo switch of a record.
#include "store/control.hpp"

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/message.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"

namespace orvik::detail {
namespace {

bool is_separator(char c) { return c != '\0' && std::strchr(" ,/-", c) != nullptr; }

// Reads a decimal integer the way a "%d" conversion does: leading white
// space, an optional sign, then digits up to the first other character.
// Values beyond the int range saturate.
bool read_int(const char *s, int *out) {
  while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s)))
    ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  long long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*s - '0');
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *out = static_cast<int>(v);
  return true;
}

int illegal(const char *action) {
  emitf("Illegal command string %s in orvik_control!\n", action ? action : "(null)");
  return -1;
}

// The part whose command name (NO or RESET family) fits the name text: a
// name fits as a prefix of the text (the whole text for a NO name marked
// no_whole); the longest fitting name wins, which is the order the command
// language tries its names in. Returns the part's slot or -1.
int find_slot(bool no_family, const char *text) {
  int slot = -1;
  std::size_t best = 0;
  for (const orvik::PartInfo &p : orvik::external_parts) {
    const std::string_view word = no_family ? p.no_word : p.reset_word;
    if (word.empty() || word.size() <= best) continue;
    const bool whole = no_family && p.no_whole;
    if (std::strncmp(text, word.data(), word.size()) != 0) continue;
    if (whole && text[word.size()] != '\0') continue;
    slot = p.slot;
    best = word.size();
  }
  return slot;
}

int degree_command(tmodel *model, const char *action) {
  const char *arg = action + 6;
  const char c = *arg;
  if (c == '0') return illegal(action);
  if (c == ' ' || c == '-' || c == '=' || c == '_') ++arg;

  if (std::strncmp(arg, "RESET", 5) == 0) {
    reset_degree_range(*model);
    return 0;
  }
  int lo = 0, hi = 0;
  if (!orvik_extract_deg(arg, &lo, &hi)) return illegal(action);
  set_degree_range(*model, lo, hi, action);
  return 0;
}

} // namespace

void set_degree_range(tmodel &m, int lo, int hi, const char *action) {
  if (lo > hi) std::swap(lo, hi);
  if (lo < 1) {
    emitf("Min value in %s must be greater or equal one! Reset to 1\n", action);
    lo = 1;
  }
  if (hi > m.control[CTRL_DEG_INT]) {
    emitf("Max value in %s exeeds current limit of %d! Reset to default.\n", action,
          m.control[CTRL_DEG_INT]);
    hi = m.control[CTRL_DEG_INT];
  }
  m.control[CTRL_DEG_MIN] = lo;
  m.control[CTRL_DEG_MAX] = hi;
}

void reset_degree_range(tmodel &m) {
  m.control[CTRL_DEG_MIN] = 1;
  m.control[CTRL_DEG_MAX] = m.default_control[CTRL_DEG_INT];
}

int orvik_extract_deg(const char *parstring, int *g1, int *g2) {
  const char *s = parstring;
  while (is_separator(*s))
    ++s;
  if (*s == '\0') return 0;
  const char *first = s;
  while (*s != '\0' && !is_separator(*s))
    ++s;
  if (*s == '\0') return 0;
  while (is_separator(*s))
    ++s;
  if (*s == '\0') return 0;
  const char *second = s;
  if (!read_int(first, g1) || !read_int(second, g2)) return 0;
  return 1;
}

} // namespace orvik::detail

extern "C" int orvik_control(tmodel *model, const char *action) {
  using namespace orvik::detail;
  if (model == nullptr || action == nullptr) return illegal(action);
  switch (action[0]) {
  case 'D':
    if (std::strncmp(action, "DEGREE", 6) == 0) return degree_command(model, action);
    break;
  case 'N':
    if (std::strncmp(action, "NO ", 3) == 0 || std::strncmp(action, "NO_", 3) == 0) {
      const int slot = find_slot(true, action + 3);
      if (slot >= 0) {
        model->control[slot] = 0;
        return 0;
      }
    }
    break;
  case 'R':
    if (std::strncmp(action, "RESET ", 6) == 0 || std::strncmp(action, "RESET_", 6) == 0) {
      const int slot = find_slot(false, action + 6);
      if (slot >= 0) {
        model->control[slot] = model->default_control[slot];
        return model->control[slot];
      }
    }
    break;
  case 'V':
    if (std::strncmp(action, "VERBOSE_", 8) == 0 || std::strncmp(action, "VERBOSE ", 8) == 0) {
      const char *arg = action + 8;
      if (std::strncmp(arg, "ON", 2) == 0) {
        model->verbose = 1;
        return 1;
      }
      if (std::strncmp(arg, "OFF", 3) == 0) {
        model->verbose = 0;
        return 0;
      }
    }
    break;
  default:
    break;
  }
  return illegal(action);
}
