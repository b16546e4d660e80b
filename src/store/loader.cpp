/*
 * Fills a tmodel record from a main coefficient text and the SM and GSM rotation tables, taken
 * from files or from memory. MainReader walks the main text section by section, storing values and
 * working control slots as it goes, and its Intern section ends the walk with a snapshot of those
 * slots. The full load then reads the SM table, the GSM table and last the slots that stay out of
 * the snapshot. The record must be cleared first, because sections that do not occur leave their
 * fields at zero. A failure at any stage clears it again, so callers get a complete record or a
 * zeroed one, with a status and a message.
 */
#include "store/loader.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/message.hpp"
#include "common/text_file.hpp"
#include "orvik3d1.h"
#include "rotation/readers.hpp"

namespace orvik::detail {
namespace {

using Result = TextScanner::Result;

const char *safe_name(const char *name) { return name ? name : "(null)"; }

// The memset also wipes the verbose switch, so it is put back from the argument. After a failed
// load it is the one field that may be nonzero.
void clear_record(tmodel *model, int verbose) {
  std::memset(static_cast<void *>(model), 0, sizeof(tmodel));
  model->verbose = verbose;
}

// Shortest decimal text that reads back as the same double.
std::string shortest(double v) {
  char buf[64];
  // to_chars writes no terminating zero, hence the string built from the pointer pair. The
  // shortest form of a double needs far fewer than 64 characters, so the result code is not
  // examined.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Echo format for a group of `count` values: "%10.3f " each, then a line end.
void echo_group(const double *v, int count) {
  std::string line;
  for (int k = 0; k < count; ++k)
    line += format("%10.3f ", v[k]);
  line += "\n";
  // The group is collected into one string and emitted once, so it reaches the output as a single
  // piece.
  emit(line.c_str());
}

// The first blank-delimited word of a line (a line holds no line break);
// *start (when given) receives the number of blanks before it.
std::string_view first_word(std::string_view line, std::size_t *start = nullptr) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t b = 0;
  while (b < line.size() && blank(line[b]))
    ++b;
  std::size_t e = b;
  while (e < line.size() && !blank(line[e]))
    ++e;
  // On a line of blanks only, b equals the line length: the word is empty and *start is the whole
  // length. The returned view points into `line` and is valid only as long as that text is.
  if (start) *start = b;
  return line.substr(b, e - b);
}

// The text of a word for a message: printable ASCII as it is, other bytes as
// \xHH, at most `max` bytes.
std::string visible(std::string_view word, std::size_t max = 24) {
  std::string out;
  // The limit counts input bytes, not output characters: an escaped byte takes four characters, so
  // 24 bytes can give up to 96 plus the dots.
  for (std::size_t k = 0; k < word.size() && k < max; ++k) {
    const unsigned char c = static_cast<unsigned char>(word[k]);
    if (c >= 0x20 && c < 0x7f)
      out.push_back(static_cast<char>(c));
    else
      out += format("\\x%02X", c);
  }
  if (word.size() > max) out += "...";
  return out;
}

// Reader of the main model coefficient file into a cleared record.
class MainReader {
public:
  // The reader keeps only a view of the text and the bare pointers, so text, name and record must
  // outlive it. The record must come in cleared.
  MainReader(std::string_view text, const char *name, tmodel *model, std::string *message)
      : s_(text), name_(safe_name(name)), m_(model), message_(message) {}

  int run();

private:
  int fail(int status, std::string text) {
    if (message_) *message_ = std::move(text);
    return status;
  }
  // Turns a failed number read into status 39. At end of file the last line with text is named,
  // since the cursor may already stand on an empty line after the final break. In the other cases
  // the scanner has stayed before the refused word, so the word can still be quoted.
  int number_fail(Result r, const char *section, const char *what) {
    if (r == Result::eof)
      return fail(39, format("orvik model file %s: %s section: end of file after line %d where "
                             "%s is expected\n",
                             name_, section, s_.last_line(), what));
    if (r == Result::range)
      return fail(39, format("orvik model file %s, line %d: %s section: %s out of range: %s\n",
                             name_, s_.line(), section, what, s_.next_word_for_message().c_str()));
    return fail(39, format("orvik model file %s, line %d: %s section: %s expected, found %s\n",
                           name_, s_.line(), section, what, s_.next_word_for_message().c_str()));
  }
  // Reads `count` values with `read` (`what` names one in messages), then
  // drops the rest of the line.
  template <class T>
  int read_line(const char *section, T *out, int count, Result (TextScanner::*read)(T *),
                const char *what) {
    // The scanner skips line breaks before a number, so the values may be spread over several
    // lines. Only what follows the last value on its own line is dropped, which leaves room for a
    // remark there.
    for (int k = 0; k < count; ++k) {
      Result r = (s_.*read)(&out[k]);
      if (r != Result::ok) return number_fail(r, section, what);
    }
    s_.skip_line();
    return 0;
  }
  // `count` real numbers, or integers, and the rest of the line dropped.
  int read_doubles(const char *section, double *out, int count) {
    return read_line(section, out, count, &TextScanner::read_double, "a number");
  }
  int read_int_line(const char *section, int *out, int count) {
    return read_line(section, out, count, &TextScanner::read_int, "an integer");
  }
  // Second line of the message for a code that names no section.
  std::string unknown_code_text(std::string_view line, int line_no) const {
    // The special causes are tested before the general text. A byte-order mark hides even a "#" in
    // the first column, and an indented "#" is not taken as a comment by run(), so both would
    // otherwise be reported as puzzling unknown codes.
    std::size_t b = 0;
    const std::string_view word = first_word(line, &b);
    if (word.substr(0, 3) == "\xEF\xBB\xBF")
      return format("orvik model file %s, line %d: a UTF-8 byte-order mark (bytes EF BB BF) "
                    "stands before \"%s\"; save the file without it\n",
                    name_, line_no, visible(word.substr(3)).c_str());
    if (b > 0 && word.substr(0, 1) == "#")
      return format("orvik model file %s, line %d: \"#\" after %zu blank%s: a comment line starts "
                    "with # in its first column\n",
                    name_, line_no, b, b == 1 ? "" : "s");
    std::string text = format("orvik model file %s, line %d: unknown section code \"%s\"", name_,
                              line_no, visible(word.substr(0, 6)).c_str());
    // Codes are compared on six characters only. For "Epochs:" the compared text is "Epochs", so
    // the message shows that as well as the word that stands in the file.
    if (word.size() > 6)
      text += format(" (the first 6 characters of \"%s\")", visible(word).c_str());
    text += "; the codes are Epoch:, IMF-By, SM-Fac, SM-Ext, GSM-Ex, Intern\n";
    return text;
  }
  int external(const std::string &code_line, const char *code, double *coeff, int *deg, int slot,
               int slot_ind);
  int internal();

  TextScanner s_;
  const char *name_;
  tmodel *m_;
  std::string *message_;
};

// Reads one external section: a degree, then for each degree n a group of 2n + 1 values starting
// on a new read. Degree 0 is allowed and reads no group.
int MainReader::external(const std::string &code_line, const char *code, double *coeff, int *deg,
                         int slot, int slot_ind) {
  int d = 0;
  if (int st = read_int_line(code, &d, 1)) return st;
  const int degree_line = s_.line() - 1;
  *deg = d;
  if (m_->verbose) emitf("%s degree %d\n", code_line.c_str(), d);
  // This test must come before the loop, which writes d * (d + 2) values into a fixed array of the
  // record. The degree is already stored by then, but a failure makes load_main_core clear the
  // record.
  if (d < 0 || d > ORVIK_MAX_EXT_DEG)
    return fail(39, format("orvik model file %s, line %d: %s degree %d outside 0..%d\n", name_,
                           degree_line, code, d, ORVIK_MAX_EXT_DEG));
  for (int n = 1; n <= d; ++n) {
    // Groups lie end to end without a degree 0 entry: n = 1 starts at 0 and fills 0..2, n = 2
    // starts at 3 and fills 3..7, n = 3 starts at 8 and fills 8..14.
    double *group = coeff + (n * n - 1);
    if (int st = read_doubles(code, group, 2 * n + 1)) return st;
    if (m_->verbose) echo_group(group, 2 * n + 1);
  }
  // Both slots take the loaded degree. The snapshot made at the end of internal() copies them, and
  // the RESET commands restore from that copy.
  m_->control[slot] = d;
  m_->control[slot_ind] = d;
  return 0;
}

// Reads the last section and completes the record. The code line is already consumed, so the next
// line is the label. If the text ends there, the label is empty and the degree read reports the
// end of file.
int MainReader::internal() {
  std::string_view label_view;
  if (!s_.read_line(&label_view)) label_view = std::string_view();
  const std::string label(label_view);
  int d[4] = {0, 0, 0, 0};
  if (int st = read_int_line("Intern", d, 4)) return st;
  const int degree_line = s_.line() - 1;
  m_->deg_int = d[0];
  m_->deg_1st = d[1];
  m_->deg_2nd = d[2];
  m_->deg_3rd = d[3];
  // Relies on the slots of the four degrees being adjacent, starting at CTRL_DEG_INT.
  for (int k = 0; k < 4; ++k)
    m_->control[CTRL_DEG_INT + k] = d[k];
  if (m_->verbose) emitf("%s%6d%6d%6d\n", label.c_str(), d[0], d[1], d[2]);
  if (d[0] > MAX_0_DEG)
    return fail(33, format("To use this model increase the parameter MAX_0_DEG from %3d to %3d \n",
                           MAX_0_DEG, d[0]));
  // Each derivative degree has its own status: 34, 35 and 36 for the first, second and third.
  // Degrees that are too large are reported before negative ones, so "200 -1 0 0" gives 33 if 200
  // exceeds MAX_0_DEG.
  for (int k = 1; k < 4; ++k)
    if (d[k] > MAX_V_DEG)
      return fail(33 + k,
                  format("To use this model increase the parameter MAX_V_DEG from %3d to %3d \n",
                         MAX_V_DEG, d[k]));
  if (d[0] < 0 || d[1] < 0 || d[2] < 0 || d[3] < 0)
    return fail(39, format("orvik model file %s, line %d: negative internal degree in %d %d %d "
                           "%d\n",
                           name_, degree_line, d[0], d[1], d[2], d[3]));
  // Two lines between the degrees and the coefficients are passed over, whatever they hold.
  s_.skip_line();
  s_.skip_line();

  // Degree n has n + 1 lines, m = 0..n. For degree 2 that is 2 * 5 / 2 = 5 lines: (1,0), (1,1),
  // (2,0), (2,1), (2,2). They may come in any order.
  const int nlines = d[0] * (d[0] + 3) / 2;
  // Line number of the coefficient line that gave (n, m), at indx(n, m).
  std::vector<int> given_on(static_cast<std::size_t>((d[0] + 1) * (d[0] + 1)), 0);
  int last_n = 0, last_m = 0;
  for (int k = 0; k < nlines; ++k) {
    int n = 0, m = 0;
    double v[8];
    // The degree n is read apart from the other nine numbers, so that a text ending between lines
    // is reported with the count of lines read. Blank lines before it are skipped.
    Result r = s_.read_int(&n);
    if (r == Result::eof)
      return fail(39, format("orvik model file %s: end of file after line %d: %d of %d "
                             "coefficient lines read\n",
                             name_, s_.last_line(), k, nlines));
    if (r != Result::ok) return number_fail(r, "Intern", "the degree n of a coefficient line");
    const int line = s_.line();
    // Nine more numbers follow n: the order m, then v[0]..v[7]. The check before each read keeps a
    // short line from taking its missing numbers out of the next one, since the scanner itself
    // would cross the line break.
    for (int j = 0; j < 9; ++j) {
      if (!s_.word_on_this_line())
        return fail(39, format("orvik model file %s, line %d: coefficient line holds fewer than "
                               "ten numbers\n",
                               name_, line));
      r = j == 0 ? s_.read_int(&m) : s_.read_double(&v[j - 1]);
      if (r != Result::ok)
        return number_fail(r, "Intern", j == 0 ? "the order m of a coefficient line" : "a number");
    }
    s_.skip_line();
    // n and m come straight from the text and are about to become array indices, so they are
    // bounded before indx is used.
    if (n < 1 || n > d[0] || m < 0 || m > n)
      return fail(39, format("orvik model file %s, line %d: coefficient n %d m %d outside "
                             "1 <= n <= %d, 0 <= m <= n\n",
                             name_, line, n, m, d[0]));
    const int p = indx(n, m), q = indx(n, -m);
    // Exactly nlines lines are read, so a line given twice means another one
    // is missing.
    if (given_on[p])
      return fail(39, format("orvik model file %s, line %d: coefficient n %d m %d given again "
                             "(first on line %d): each (n, m) must have exactly one line\n",
                             name_, line, n, m, given_on[p]));
    // Line numbers count from 1, which leaves 0 free to mean that the pair has not been given yet.
    given_on[p] = line;
    // The eight values are pairs for orders m and -m: v[0], v[1] go to g, v[2], v[3] to gs, v[4],
    // v[5] to gss and v[6], v[7] to gsss. Derivative values above their own degree must be present
    // on the line but are not stored, so those elements stay zero.
    m_->g[p] = v[0];
    if (n <= d[1]) m_->gs[p] = v[2];
    if (n <= d[2]) m_->gss[p] = v[4];
    if (n <= d[3]) m_->gsss[p] = v[6];
    // For m = 0, q equals p, and storing the second value of a pair would overwrite the first. It
    // is read and ignored.
    if (m > 0) {
      m_->g[q] = v[1];
      if (n <= d[1]) m_->gs[q] = v[3];
      if (n <= d[2]) m_->gss[q] = v[5];
      if (n <= d[3]) m_->gsss[q] = v[7];
    }
    last_n = n;
    last_m = m;
  }

  // The record is complete: take the snapshot, then the closing echo.
  std::memcpy(m_->default_control, m_->control, sizeof(tcontrol));
  if (m_->verbose) {
    // A model of internal degree 0 has no coefficient lines, so last_n and last_m name no
    // coefficient and must not be used as indices.
    if (nlines > 0)
      emitf("last index n, m: %6d, %6d;  g(n,m) = %12.4f g(n,-m) = %12.4f\n", last_n, last_m,
            m_->g[indx(last_n, last_m)], m_->g[indx(last_n, -last_m)]);
    else
      emit("last index n, m: none, the model has no coefficient lines\n");
  }
  return 0;
}

// Sections before Intern may come in any order. Intern is the only way out with status 0, and text
// after its last coefficient line is not read.
int MainReader::run() {
  for (;;) {
    std::string_view line;
    do {
      if (!s_.read_line(&line))
        return fail(39, format("orvik model file %s: end of file after line %d where a section "
                               "code is expected (no Intern section)\n",
                               name_, s_.last_line()));
    } while (!line.empty() && line[0] == '#');
    const int code_line_no = s_.line() - 1;
    // The code: the first word, cut to 6 characters.
    const std::string code(first_word(line).substr(0, 6));
    const std::string code_line(line);
    if (code.empty())
      return fail(39, format("orvik model file %s, line %d: no section code on this line\n", name_,
                             code_line_no));
    if (m_->verbose) emitf("next code: %s\n", code.c_str());

    if (code == "Epoch:") {
      double epoch = 0.0;
      if (int st = read_doubles("Epoch:", &epoch, 1)) return st;
      if (m_->verbose) emitf("%s%8.2f\n", code_line.c_str(), epoch);
      // Days from 2000.0 in years of 365.25 days: epoch 2005.0 gives 5 * 365.25 = 1826.25. The
      // accepted epochs thus give 0..3652.5, the same range check_record demands.
      m_->ref_day = (epoch - 2000.0) * 365.25;
      // A NaN epoch lies in no range and is refused like any other.
      if (!(epoch >= 2000.0 && epoch <= 2010.0))
        return fail(32, format("unknown epoch %s\n", shortest(epoch).c_str()));
    } else if (code == "IMF-By") {
      // The two values go to elements 1 and 2; element 0 is not set here. The section carries no
      // degree of its own, so its presence sets the degree and both slots to 1.
      if (int st = read_doubles("IMF-By", &m_->imfby[1], 2)) return st;
      if (m_->verbose) emitf("%s %8.3f %8.3f\n", code_line.c_str(), m_->imfby[1], m_->imfby[2]);
      m_->control[CTRL_IMFBY] = 1;
      m_->control[CTRL_IMFBY_IND] = 1;
      m_->deg_imfby = 1;
    } else if (code == "SM-Fac") {
      if (int st = read_doubles("SM-Fac", &m_->est_fac, 1)) return st;
      if (m_->verbose) emitf("%s %8.4f\n", code_line.c_str(), m_->est_fac);
      // Without this section the slot stays 0, and since RESET restores the snapshot value, the
      // factor cannot be switched on later by that command.
      m_->control[CTRL_EST_FAC] = 1;
    } else if (code == "SM-Ext") {
      if (int st = external(code_line, "SM-Ext", m_->sm, &m_->deg_sm, CTRL_SM, CTRL_SM_IND))
        return st;
    } else if (code == "GSM-Ex") {
      if (int st = external(code_line, "GSM-Ex", m_->gsm, &m_->deg_gsm, CTRL_GSM, CTRL_GSM_IND))
        return st;
    } else if (code == "Intern") {
      return internal();
    } else {
      // The format's own text, then where and what.
      return fail(39, std::string(" Orvik model read error!!!\n") +
                          unknown_code_text(line, code_line_no));
    }
  }
}

// One input of a load. The name is the path when from_file is true, otherwise only a label for
// messages.
struct Source {
  const char *name;
  std::string_view text; // used when from_file is false
  bool from_file;
};

int load_main_core(const Source &main, tmodel *model, int verbose, std::string *message) {
  // Cleared before the file is opened, so a file that cannot be read also leaves no old model
  // behind.
  clear_record(model, verbose);
  if (verbose) emitf("reading %s\n", safe_name(main.name));
  std::string file_text;
  std::string_view text = main.text;
  if (main.from_file) {
    const ReadFile r = read_text_file(main.name, &file_text);
    if (r != ReadFile::ok) {
      if (message)
        *message = r == ReadFile::too_large
                       ? too_large_text(main.name)
                       : format("file %s could not be opened\n", safe_name(main.name));
      return 38;
    }
    // The reader works on a view of file_text, which therefore has to live until run() has
    // returned.
    text = file_text;
  }
  MainReader reader(text, main.name, model, message);
  int status = reader.run();
  if (status) clear_record(model, verbose);
  return status;
}

// After a rotation table is read: `status` with its message when the model's
// degree `deg` of the part `part` exceeds the table's deg_ext (the table of
// `table`, read from `file`), else 0.
int degree_over_table(int status, const char *table, const char *part, int deg, int deg_ext,
                      const char *file, std::string *message) {
  // Equal degrees pass: an SM degree of 2 needs a table of deg_ext 2 or more. A lower table has no
  // values for the highest degrees, and the rotation would step past what was read.
  if (deg <= deg_ext) return 0;
  if (message)
    *message = format("%s: the model's %s degree %d exceeds deg_ext %d of file %s\n", table, part,
                      deg, deg_ext, safe_name(file));
  return status;
}

// The main text goes first because that step clears the record and supplies the degrees the tables
// are checked against.
int load_core(const Source &main, const Source &sm, const Source &gsm, tmodel *model, int verbose,
              std::string *message) {
  int status = load_main_core(main, model, verbose, message);
  if (status) return status;

  int ncoeff = 0;
  if (sm.from_file)
    status = read_sm2geo_file(sm.name, &model->sm2geo_deg_ext, &model->sm2geo_deg_day,
                              ORVIK_SM2GEO_NCOEFF, model->coeff_sm2geo, &ncoeff, message);
  else
    status = read_sm2geo(sm.text, sm.name, &model->sm2geo_deg_ext, &model->sm2geo_deg_day,
                         ORVIK_SM2GEO_NCOEFF, model->coeff_sm2geo, &ncoeff, message);
  // Checked only after a successful read, so that the reader's own status and message are not
  // replaced and the table degree is a valid one.
  if (status == 0)
    status = degree_over_table(22, "sm2geo", "SM", model->deg_sm, model->sm2geo_deg_ext, sm.name,
                               message);
  if (status) {
    clear_record(model, verbose);
    return status;
  }
  model->sm2geo_ncoeff = ncoeff;

  if (gsm.from_file)
    status = read_gsm2geo_file(gsm.name, &model->gsm2geo_deg_ext, &model->gsm2geo_deg_day,
                               &model->gsm2geo_deg_ann, ORVIK_GSM2GEO_NCOEFF, model->coeff_gsm2geo,
                               &ncoeff, message);
  else
    status = read_gsm2geo(gsm.text, gsm.name, &model->gsm2geo_deg_ext, &model->gsm2geo_deg_day,
                          &model->gsm2geo_deg_ann, ORVIK_GSM2GEO_NCOEFF, model->coeff_gsm2geo,
                          &ncoeff, message);
  if (status == 0)
    status = degree_over_table(12, "gsm2geo", "GSM", model->deg_gsm, model->gsm2geo_deg_ext,
                               gsm.name, message);
  // The IMF-By part is rotated with the GSM table too, so its degree has to fit the same deg_ext.
  if (status == 0)
    status = degree_over_table(12, "gsm2geo", "IMF-By", model->deg_imfby, model->gsm2geo_deg_ext,
                               gsm.name, message);
  if (status) {
    clear_record(model, verbose);
    return status;
  }
  model->gsm2geo_ncoeff = ncoeff;

  // Working slots set after the snapshot, so default_control keeps 0 here.
  model->control[CTRL_EST] = 1;
  model->control[CTRL_IST] = 1;
  // The summed range starts as the whole model, 1..deg_int. With internal degree 0 it becomes
  // 1..0, an empty range. DEGREE RESET rebuilds it from the snapshot's degree slot, not from these
  // two slots.
  model->control[CTRL_DEG_MIN] = 1;
  model->control[CTRL_DEG_MAX] = model->control[CTRL_DEG_INT];
  if (message) message->clear();
  return 0;
}

int storage_too_small(std::string *message) {
  if (message)
    *message =
        format("Model array needs at least %1d bytes\n", static_cast<int>(ORVIK_MODEL_NBYTES));
  return 31;
}

} // namespace

int load_model(const char *mainfname, const char *sm2geocf, const char *gsm2geocf, tmodel *model,
               long model_nbytes, int verbose, std::string *message) {
  // Tested before anything is written, so on status 31 the caller's storage is untouched.
  if (!model || model_nbytes < ORVIK_MODEL_NBYTES) return storage_too_small(message);
  return load_core({mainfname, {}, true}, {sm2geocf, {}, true}, {gsm2geocf, {}, true}, model,
                   verbose, message);
}

int load_model_from_text(std::string_view main_text, std::string_view sm_text,
                         std::string_view gsm_text, tmodel *model, int verbose,
                         std::string *message) {
  if (!model) return storage_too_small(message);
  return load_core({"main", main_text, false}, {"sm", sm_text, false}, {"gsm", gsm_text, false},
                   model, verbose, message);
}

// Loads the main part alone. The table fields stay zero, and so do the working slots CTRL_EST,
// CTRL_IST, CTRL_DEG_MIN and CTRL_DEG_MAX, which only load_core sets; a caller that evaluates the
// record has to fill them in.
int load_main_from_text(std::string_view text, const char *name, tmodel *model, int verbose,
                        std::string *message) {
  if (!model) return storage_too_small(message);
  int status = load_main_core({name, text, false}, model, verbose, message);
  if (status == 0 && message) message->clear();
  return status;
}

int load_main_file(const char *path, tmodel *model, int verbose, std::string *message) {
  if (!model) return storage_too_small(message);
  int status = load_main_core({path, {}, true}, model, verbose, message);
  if (status == 0 && message) message->clear();
  return status;
}

} // namespace orvik::detail

// The exiting entry: prints the message and ends the process with the status, except for 38, the
// main file that could not be read, which is returned so the caller can go on.
extern "C" int orvik_open_file_mp(const char *mainfname, const char *sm2geocf,
                                  const char *gsm2geocf, tmodel *model, long model_nbytes,
                                  int verbose) {
  std::string message;
  int status = orvik::detail::load_model(mainfname, sm2geocf, gsm2geocf, model, model_nbytes,
                                         verbose, &message);
  if (status == 0) return 0;
  orvik::detail::emit(message.c_str());
  if (status == 38) return 38;
  std::exit(status);
}

// The entry that reports every failure through its return value and prints no failure message.
extern "C" int orvik_try_open_file_mp(const char *mainfname, const char *sm2geocf,
                                      const char *gsm2geocf, tmodel *model, long model_nbytes,
                                      int verbose, char *msg, size_t msg_len) {
  std::string message;
  int status = orvik::detail::load_model(mainfname, sm2geocf, gsm2geocf, model, model_nbytes,
                                         verbose, &message);
  // The size test also protects msg_len - 1, which would wrap around for 0. A longer message is
  // cut: with msg_len 10, nine characters and the terminating zero are stored. On success the
  // message is empty, so msg becomes an empty string.
  if (msg && msg_len > 0) {
    const size_t n = message.size() < msg_len - 1 ? message.size() : msg_len - 1;
    std::memcpy(msg, message.data(), n);
    msg[n] = '\0';
  }
  return status;
}
