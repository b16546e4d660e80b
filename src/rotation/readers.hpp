// Readers of the SM and GSM rotation coefficient files, and the small text
// scanner shared with the model-file loader.
//
// The readers never end the process: they return 0 or the failure status
// (21..23 SM file, 11..13 GSM file) and set *message to the text the exiting
// entries sm2geo_init / gsm2geo_init print. A reader keeps no state of its
// own, so reads into different tables may run at the same time.
#pragma once

#include <string>
#include <string_view>

#include "common/limits.hpp"

namespace orvik::detail {

// Highest external degree and harmonic count the evaluation can hold.
inline constexpr int kMaxRotDegExt = max_external_degree;
inline constexpr int kMaxRotHarm = max_harmonics;

// Cursor over an in-memory text with the conversions of the formatted
// reader: numbers skip any white space (line breaks included) before them and
// parse as "%lg" (sign, '+' too, decimal or hexadecimal, exponent, inf, nan)
// or "%d"; a number must be the whole word, that is followed by white space
// or the end of the text ("2.5D-05", "8e-", "1,5", an integer "1.0" are
// refused as bad, and the cursor stays before them). Lines are read whole,
// however long. Line numbers count from 1.
class TextScanner {
public:
  enum class Result { ok, eof, bad, range };

  explicit TextScanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  int line() const { return line_; }
  // Number of the last line that has text (for messages at end of file).
  int last_line() const {
    if (text_.empty()) return 0;
    return text_.back() == '\n' ? line_ - 1 : line_;
  }
  std::size_t pos() const { return pos_; }

  // Next whole line without its line break; false at end of text.
  bool read_line(std::string_view *out);
  // Skips the rest of the current line and its line break.
  void skip_line();
  // Skips white space, line breaks included.
  void skip_space();
  // True when only blanks (no line break) stand before the next word.
  bool word_on_this_line();
  // True when the next word stands on this line and is a number, or starts
  // like one (a digit, or a sign or point before a digit).
  bool number_on_this_line();
  Result read_double(double *value);
  Result read_int(int *value);
  // The text of the next word (for messages), or "end of file".
  std::string next_word_for_message();

private:
  void advance(std::size_t n);
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Non-exiting readers over in-memory text; `name` is used in messages.
// On success *ncoeff receives the table capacity the header asks for
// (ncoeff_ext^2 * ncoeff_day, times ncoeff_ann for GSM) and 0 is returned.
// Header values are stored through deg_ext / deg_day / deg_ann as read.
int read_sm2geo(std::string_view text, const char *name, int *deg_ext, int *deg_day, int maxcoeff,
                double *coeff, int *ncoeff, std::string *message);
int read_gsm2geo(std::string_view text, const char *name, int *deg_ext, int *deg_day, int *deg_ann,
                 int maxcoeff, double *coeff, int *ncoeff, std::string *message);

// File forms: an unopenable file gives 21 (SM) or 11 (GSM).
int read_sm2geo_file(const char *fname, int *deg_ext, int *deg_day, int maxcoeff, double *coeff,
                     int *ncoeff, std::string *message);
int read_gsm2geo_file(const char *fname, int *deg_ext, int *deg_day, int *deg_ann, int maxcoeff,
                      double *coeff, int *ncoeff, std::string *message);

} // namespace orvik::detail
