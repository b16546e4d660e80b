// SHC and COF importers (see import.hpp).
#include "models/import.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/message.hpp"
#include "common/text_file.hpp"
#include "models/spline.hpp"
#include "orvik3d1.h"

namespace orvik::detail {
namespace {

// Turns the text of an SHC or COF file into an ImportedModel, either as model records whose rates
// are first time derivatives or as one record plus a spline time layer. The first content line
// decides the format; a single-use reader then walks the text once, and its current line and
// tokens are shared by the parsing steps, so each line must be split before its values are read.
// Lines and tokens are views into the text, which has to outlive the reader. A failure gives a
// status and a message with the file and, where there is one, the line. The C entry at the end
// reduces the result to one record for a requested day.
constexpr double kDaysPerYear = 365.25;
// Epochs beyond this many years from 2000 are refused (their day count would
// lose the fraction of a day).
constexpr double kMaxEpochYears = 1.0e6;

// The result is a day count from year 2000.0, negative before it, and not a day within a year:
// 2025.0 gives 25 * 365.25 = 9131.25. Record epochs and spline times both use it, so they share
// one time scale.
double day_of_year(double year) { return (year - 2000.0) * kDaysPerYear; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The lines of a text, numbered from 1; the line break (LF, CR LF or a CR
// alone) is not part of a line.
class Lines {
public:
  // Keeps a view, not a copy: the text must stay alive and unchanged while this object or any line
  // taken from it is in use.
  explicit Lines(std::string_view text) : text_(text) {}
  // The next line that is neither blank nor a comment (first non-blank
  // character '#'); false at the end of the text.
  bool next_content(std::string_view &line) {
    // After a last line without a break pos_ is one past the size, which this test also takes as
    // the end. On a false return `line` may hold a skipped comment or blank line, so callers must
    // not read it.
    while (pos_ < text_.size()) {
      std::size_t end = text_.find_first_of("\r\n", pos_);
      if (end == std::string_view::npos) end = text_.size();
      line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n') ++pos_;
      // Counted before the blank and comment test, so the numbers in messages match the file as an
      // editor shows it. At the end of the text the number stays at the last line, and "file ends"
      // messages point there.
      ++number_;
      std::size_t b = 0;
      while (b < line.size() && is_blank(line[b]))
        ++b;
      if (b < line.size() && line[b] != '#') return true;
    }
    return false;
  }
  int number() const { return number_; }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

// The tokens are views into the text behind `line`. Any run of blanks separates two tokens, and
// the i > b test keeps trailing blanks from adding an empty one.
void split(std::string_view line, std::vector<std::string_view> &tokens) {
  tokens.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i]))
      ++i;
    const std::size_t b = i;
    while (i < line.size() && !is_blank(line[i]))
      ++i;
    if (i > b) tokens.push_back(line.substr(b, i - b));
  }
}

// from_chars takes no leading '+', so one is removed first. The whole token must be used up
// ("12abc" fails), and isfinite refuses "inf" and "nan", which from_chars accepts; later
// comparisons thus never meet a NaN from a file. v may have been written even when the result is
// false.
bool parse_double(std::string_view s, double &v) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// "3.0" fails because the conversion stops at the point, and a value too large for int fails
// through ec. The SHC header test depends on this to tell integers from other numbers.
bool parse_int(std::string_view s, int &v) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A token as it may appear in a message: printable characters only, at most
// 40 of them.
std::string shown(std::string_view s) {
  // Control bytes, and each byte of a multi-byte character, become '?', so a binary file given by
  // mistake still yields a one-line message.
  std::string out;
  for (char c : s.substr(0, 40))
    out += (c >= 32 && c < 127) ? c : '?';
  if (s.size() > 40) out += "...";
  return out;
}

// Collects the first failure of a reader.
struct Failure {
  // Both pointers are borrowed and must outlive the reader. A null message is allowed: the status
  // is then the whole report.
  const char *file;
  std::string *message;
  int fail(int line, const std::string &what) const {
    if (message)
      *message = line > 0 ? format("%s:%d: %s", file, line, what.c_str())
                          : format("%s: %s", file, what.c_str());
    return kImportFormatStatus;
  }
};

int check_max_degree(const Failure &f, int max_degree) {
  if (max_degree < 0 || max_degree > MAX_0_DEG)
    return f.fail(
        0, format("max_degree %d outside 0..%d (0 keeps every degree)", max_degree, MAX_0_DEG));
  return 0;
}

// The degree kept of a file of degree nmax, or a failure.
int kept_degree(const Failure &f, int line, int nmax, int max_degree, int &kept) {
  // With a non-zero max_degree, already checked to be at most MAX_0_DEG, the minimum below keeps
  // the result within a record. A file of degree 13 gives 10 for max_degree 10, and 13 for
  // max_degree 20 or 0.
  if (max_degree == 0 && nmax > MAX_0_DEG)
    return f.fail(line, format("degree %d above the highest degree %d a model record holds (ask "
                               "for max_degree %d to load the model truncated)",
                               nmax, MAX_0_DEG, MAX_0_DEG));
  kept = max_degree == 0 ? nmax : std::min(nmax, max_degree);
  return 0;
}

// Clears a record and gives it the degrees, epoch and control slots of a
// loaded model without external parts: slots 0 and 1 are the degrees, the
// snapshot default_control is taken, then the degree range is 1..deg.
void init_record(tmodel &r, int deg, int deg1, double ref_day) {
  // Clears everything, coefficients included, so callers must copy g and gs in afterwards.
  // Whatever they don't copy, such as degrees above deg1 in gs and the higher time terms, stays
  // zero.
  std::memset(static_cast<void *>(&r), 0, sizeof r);
  r.deg_int = deg;
  r.deg_1st = deg1;
  r.ref_day = ref_day;
  r.control[CTRL_DEG_INT] = deg;
  r.control[CTRL_DEG_1ST] = deg1;
  // The copy has to come before the next two lines: in default_control the slots for the lowest
  // and highest degree thus stay zero, while control holds 1 and deg.
  std::memcpy(r.default_control, r.control, sizeof(tcontrol));
  r.control[CTRL_DEG_MIN] = 1;
  r.control[CTRL_DEG_MAX] = deg;
}

// Highest degree (1..deg) with a non-zero rate in `rate` (indx layout), 0 if
// none.
int rate_degree(const std::vector<double> &rate, int deg) {
  // Degree n fills positions n*n - 1 to n*(n + 2) - 1, for example 3 to 7 for n = 2. Going
  // downwards, the first non-zero rate settles the answer.
  for (int n = deg; n >= 1; --n)
    for (int k = n * n - 1; k < n * (n + 2); ++k)
      if (rate[static_cast<std::size_t>(k)] != 0.0) return n;
  return 0;
}

std::string year_text(double y) { return format("%.10g", y); }

// Highest spline order an SHC file may declare.
constexpr int kMaxSplineOrder = 20;
// Most epochs of an SHC block of a spline order other than 2 (held by the
// time-dependence layer, not one record per interval).
constexpr int kMaxSplineTimes = 100000;

const char *const kShcHeaderForm =
    "'nmin nmax N order step [t_first t_last]' (or 'nmin nmax N' for one epoch)";

// Whether the tokens of a line form an SHC header: 3, 5 or 7 numbers, the
// first 3 (of 3) or 5 (of 5) integers.
bool shc_header_tokens(const std::vector<std::string_view> &tok) {
  // For 7 values it is enough here that all are numbers. A fractional spline order then still
  // counts as SHC and reaches shc_header, whose message names the offending value.
  if (tok.size() != 3 && tok.size() != 5 && tok.size() != 7) return false;
  double v;
  int i;
  for (std::string_view t : tok)
    if (!parse_double(t, v) || (tok.size() != 7 && !parse_int(t, i))) return false;
  return true;
}

// One block of an SHC file as read: its header, epochs (decimal years) and
// the values of the coefficients it holds up to the degree kept.
struct ShcBlock {
  int line = 0; // of the header
  // keep is the highest degree stored, while ncoef counts the lines the block must have up to
  // nmax, including those read and then dropped.
  int nmin = 0, nmax = 0, ntimes = 0, order = 1, step = 0, keep = 0, ncoef = 0;
  bool has_range = false; // the 7-value header
  double t_first = 0, t_last = 0;
  std::vector<double> times;
  // pos, degree and values run in parallel: entry i of each belongs to the same coefficient, in
  // file order.
  std::vector<int> pos, degree;            // indx and degree of each coefficient kept
  std::vector<std::vector<double>> values; // per coefficient kept, per epoch
  // The first kept coefficient above degree MAX_V_DEG that changes.
  int sv_over_line = 0, sv_over_n = 0, sv_over_m = 0;
};

// One reading of a model text: where its first failure goes, its lines, the
// current line and its tokens. The SHC and the COF reader are its members.
class ImportReader {
public:
  ImportReader(std::string_view text, const char *file, std::string *message)
      : f{file, message}, lines(text) {}
  // A reader is good for one call of either method, because its lines cannot be rewound.
  int shc(int max_degree, ImportedModel *out);
  int cof(int max_degree, ImportedModel *out);

private:
  // The parts of the SHC reader: a block's header (from tok), its epochs and
  // coefficient lines, and the two ways of holding the result.
  int shc_header(ShcBlock &b, int max_degree);
  // `seen` belongs to the whole file and is passed from block to block, so a coefficient given in
  // two blocks is caught as well.
  int shc_body(ShcBlock &b, std::vector<char> &seen);
  int shc_records(const ShcBlock &b, int deg, ImportedModel *out);
  int shc_layer(const std::vector<ShcBlock> &blocks, int deg, ImportedModel *out);
  // What both readers do first: clear *out, check max_degree (0 or the
  // failure's status).
  int open(int max_degree, ImportedModel *out) const {
    *out = ImportedModel();
    return check_max_degree(f, max_degree);
  }
  // Tokens 0 and 1 of the current line as the degree n and the order m of a
  // coefficient line: 0, or the failure's status.
  int degree_and_order(int &n, int &m) const {
    // The caller must have checked that the line has at least two tokens. The ranges of n and m
    // are left to it too, as they differ: SHC allows m from -n to n, COF from 0 to n.
    if (!parse_int(tok[0], n))
      return f.fail(lines.number(),
                    format("expected an integer degree n, found '%s'", shown(tok[0]).c_str()));
    if (!parse_int(tok[1], m))
      return f.fail(lines.number(),
                    format("expected an integer order m, found '%s'", shown(tok[1]).c_str()));
    return 0;
  }

  const Failure f;
  Lines lines;
  std::string_view line;
  // Belongs to the line split last. After next_content it still describes the previous line until
  // split runs again.
  std::vector<std::string_view> tok;
};

} // namespace

// Only the first content line is looked at. The SHC test comes first; a COF header is then a
// number followed by a name, so the second token must not parse as a number. A first line of
// "2020.0 NAME" is COF, "1 13 1" is SHC.
ImportFormat detect_format(std::string_view text) {
  Lines lines(text);
  std::string_view line;
  if (!lines.next_content(line)) return ImportFormat::unknown;
  std::vector<std::string_view> tok;
  split(line, tok);
  double v;
  if (shc_header_tokens(tok)) return ImportFormat::shc;
  if (tok.size() >= 2 && parse_double(tok[0], v) && !parse_double(tok[1], v))
    return ImportFormat::cof;
  return ImportFormat::unknown;
}

// Needs starts in ascending order. A day equal to an epoch selects the record beginning there, a
// day before the first gives 0 and a day after the last gives the last. A NaN fails every
// comparison and gives 0, as does an empty list, so the caller must make sure a record exists.
std::size_t interval_of(const std::vector<double> &starts, double fday) noexcept {
  std::size_t lo = 0, hi = starts.size();
  // The first record whose epoch is after fday, minus one.
  while (lo < hi) {
    // For starts {0, 1826.25, 3652.5} and fday 2000, mid = 1 moves lo to 2, mid = 2 moves hi to 2,
    // and the result is 2 - 1 = 1.
    const std::size_t mid = lo + (hi - lo) / 2;
    if (starts[mid] <= fday)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == 0 ? 0 : lo - 1;
}

// ---- SHC ---------------------------------------------------------------------------

int ImportReader::shc_header(ShcBlock &b, int max_degree) {
  // Kept because later failures, such as a spline that cannot be fitted, are reported long after
  // the reader has left this line.
  b.line = lines.number();
  if (tok.size() != 3 && tok.size() != 5 && tok.size() != 7)
    return f.fail(b.line, format("expected the header line %s (3, 5 or 7 values), found %zu values",
                                 kShcHeaderForm, tok.size()));
  if (tok.size() != 7 && !shc_header_tokens(tok))
    return f.fail(b.line, format("expected the header line %s (integers), found '%s'",
                                 kShcHeaderForm, shown(line).c_str()));
  const std::size_t nint = tok.size() == 3 ? 3 : 5;
  // A 3-value header leaves order 1 and step 0 in place, which describes a static model; more than
  // one epoch is refused for it further down.
  int hv[5] = {0, 0, 0, 1, 0};
  const char *hname[5] = {"nmin", "nmax", "N (number of epochs)", "the spline order", "step"};
  for (std::size_t k = 0; k < nint; ++k)
    if (!parse_int(tok[k], hv[k]))
      return f.fail(b.line, format("expected an integer for %s, found '%s'", hname[k],
                                   shown(tok[k]).c_str()));
  if (tok.size() == 7) {
    // The stated range is checked here but enters the result only when no kept coefficient has
    // several epochs. Otherwise the epochs themselves bound the valid range.
    b.has_range = true;
    if (!parse_double(tok[5], b.t_first))
      return f.fail(b.line,
                    format("expected a number for t_first, found '%s'", shown(tok[5]).c_str()));
    if (!parse_double(tok[6], b.t_last))
      return f.fail(b.line,
                    format("expected a number for t_last, found '%s'", shown(tok[6]).c_str()));
  }
  b.nmin = hv[0], b.nmax = hv[1], b.ntimes = hv[2], b.order = hv[3], b.step = hv[4];
  const int nmin = b.nmin, nmax = b.nmax, nep = b.ntimes, order = b.order, step = b.step;
  // These limits come before the values are used: the order and step before the break arithmetic
  // below, nmax before shc_body squares it and sizes `seen` from it, and N before anything is
  // allocated per epoch.
  if (order < 1 || order > kMaxSplineOrder)
    return f.fail(b.line, format("spline order %d is not supported (orders 1 to %d are: 1 "
                                 "piecewise constant or one epoch, 2 piecewise linear, 3 and "
                                 "above B-splines)",
                                 order, kMaxSplineOrder));
  if (nmax < 1 || nmax > kMaxFileDegree)
    return f.fail(b.line, format("nmax = %d outside 1..%d", nmax, kMaxFileDegree));
  if (nmin < 1 || nmin > nmax)
    return f.fail(b.line, format("nmin = %d outside 1..nmax (%d)", nmin, nmax));
  // Order 2 has its own limit because such a file may become one full record per interval. It
  // applies for every step, also where the block ends up in the time layer.
  const int max_times = order == 2 ? kMaxImportEpochs : kMaxSplineTimes;
  if (nep < 1 || nep > max_times)
    return f.fail(b.line, format("N = %d epochs outside 1..%d", nep, max_times));
  if (tok.size() == 3 && nep != 1)
    return f.fail(b.line, format("the header 'nmin nmax N' gives no spline order for N = %d "
                                 "epochs (the layout of a file of standard deviations, not of a "
                                 "model): expected 'nmin nmax N order step'",
                                 nep));
  if (order >= 2 && nep < 2)
    return f.fail(b.line,
                  format("spline order %d with one epoch: expected N >= 2 (order 1 for a model of "
                         "one epoch)",
                         order));
  if (order >= 2 && step < 1)
    return f.fail(b.line, format("step = %d: expected at least 1 for spline order %d (the breaks "
                                 "are every step-th epoch)",
                                 step, order));
  if (order == 1 && step < 0) return f.fail(b.line, format("step = %d: expected 0 or more", step));
  if (order >= 2) {
    // The step is at least 1 by now, so the division is defined. It rounds down: epochs after the
    // last whole piece lie beyond the last break. N = 12 with step 5 gives 2 pieces, breaks at
    // epochs 1, 6 and 11, and epoch 12 left over.
    const int pieces = (nep - 1) / step;
    if (pieces < 1)
      return f.fail(b.line, format("step = %d with N = %d epochs: expected step <= N - 1 (at "
                                   "least two breaks)",
                                   step, nep));
    // The fit needs at least as many epochs as unknowns. N = 12, step 5, order 6 has 7 unknowns
    // and 11 epochs and passes; N = 10, step 1, order 3 has 9 + 2 = 11 unknowns for 10 epochs and
    // is refused.
    const int nb = pieces + order - 1, kept = pieces * step + 1;
    if (kept < nb)
      return f.fail(b.line,
                    format("spline order %d with N = %d epochs and step %d: %d breaks need %d "
                           "B-spline coefficients, more than the %d epochs that determine them "
                           "(expected step >= order - 1, as in 'nmin nmax N %d %d')",
                           order, nep, step, pieces + 1, nb, kept, order, order - 1));
  }
  if (b.has_range && (!(b.t_first <= b.t_last) || std::fabs(b.t_first) > kMaxEpochYears ||
                      std::fabs(b.t_last) > kMaxEpochYears))
    return f.fail(b.line, format("t_first %s and t_last %s: expected t_first <= t_last",
                                 year_text(b.t_first).c_str(), year_text(b.t_last).c_str()));
  int kept = 0;
  if (int st = kept_degree(f, b.line, nmax, max_degree, kept)) return st;
  // A block may lie wholly above this degree when nmin exceeds it. Its lines are still read and
  // checked, and it then stores no coefficient.
  b.keep = kept;
  return 0;
}

int ImportReader::shc_body(ShcBlock &b, std::vector<char> &seen) {
  const int nep = b.ntimes, nmin = b.nmin, nmax = b.nmax;
  // The row of epochs.
  if (!lines.next_content(line))
    return f.fail(lines.number(),
                  format("expected the row of %d epochs, found the end of the file", nep));
  split(line, tok);
  if (tok.size() != static_cast<std::size_t>(nep))
    return f.fail(lines.number(),
                  format("expected the row of %d epochs, found %zu values", nep, tok.size()));
  b.times.resize(static_cast<std::size_t>(nep));
  std::vector<double> &epochs = b.times;
  for (std::size_t k = 0; k < epochs.size(); ++k) {
    if (!parse_double(tok[k], epochs[k]) || std::fabs(epochs[k]) > kMaxEpochYears)
      return f.fail(lines.number(), format("expected epoch %zu as a decimal year, found '%s'",
                                           k + 1, shown(tok[k]).c_str()));
    // Strictly increasing epochs keep the span that shc_records divides by above zero, and give
    // interval_of its ascending list.
    if (k > 0 && !(epochs[k] > epochs[k - 1]))
      return f.fail(lines.number(),
                    format("epoch %zu (%s) not after epoch %zu (%s): expected increasing epochs",
                           k + 1, year_text(epochs[k]).c_str(), k,
                           year_text(epochs[k - 1]).c_str()));
  }

  // The coefficient lines: every (n, m) of degrees nmin..nmax once.
  b.ncoef = (nmax + 1) * (nmax + 1) - nmin * nmin;
  // The index n*n + n + m runs from 0 to (nmax + 1)^2 - 1. The array grows but never shrinks or
  // restarts, so the marks of earlier blocks survive.
  if (seen.size() < static_cast<std::size_t>((nmax + 1) * (nmax + 1)))
    seen.resize(static_cast<std::size_t>((nmax + 1) * (nmax + 1)), 0);
  // Exactly ncoef lines, each in range and none repeated, must cover the whole set, so no second
  // pass for missing ones is needed. Degrees 1 to 2 need 9 - 1 = 8 lines, 3 for n = 1 and 5 for n
  // = 2.
  for (int c = 0; c < b.ncoef; ++c) {
    if (!lines.next_content(line))
      return f.fail(lines.number(), format("the file ends after %d of %d coefficient lines "
                                           "(expected 'n m' and %d values per line)",
                                           c, b.ncoef, nep));
    split(line, tok);
    if (tok.size() != static_cast<std::size_t>(nep) + 2)
      return f.fail(lines.number(), format("expected %d numbers (n, m and %d values), found %zu",
                                           nep + 2, nep, tok.size()));
    int n, m;
    if (int st = degree_and_order(n, m)) return st;
    if (n < nmin || n > nmax)
      return f.fail(lines.number(),
                    format("degree n = %d outside nmin..nmax (%d..%d)", n, nmin, nmax));
    if (m < -n || m > n)
      return f.fail(lines.number(), format("order m = %d outside -n..n for n = %d", m, n));
    char &s = seen[static_cast<std::size_t>(n * n + n + m)];
    if (s) return f.fail(lines.number(), format("coefficient n = %d, m = %d given twice", n, m));
    s = 1;
    std::vector<double> v(static_cast<std::size_t>(nep));
    for (std::size_t k = 0; k < v.size(); ++k)
      if (!parse_double(tok[k + 2], v[k]))
        return f.fail(lines.number(), format("expected a number for epoch %zu of n = %d, m = %d, "
                                             "found '%s'",
                                             k + 1, n, m, shown(tok[k + 2]).c_str()));
    // Comes after all the checks and the mark in `seen`: a truncated import still refuses a
    // malformed or repeated line of a higher degree, and the line still counts towards ncoef.
    if (n > b.keep) continue;
    // The first kept coefficient above the time terms' highest degree that
    // changes from one epoch to the next (a record cannot hold its rate).
    if (n > MAX_V_DEG && b.sv_over_line == 0 &&
        std::any_of(v.begin(), v.end(), [&](double x) { return x != v[0]; }))
      b.sv_over_line = lines.number(), b.sv_over_n = n, b.sv_over_m = m;
    b.pos.push_back(indx(n, m));
    b.degree.push_back(n);
    b.values.push_back(std::move(v));
  }
  return 0;
}

// A file of one block whose time dependence the records hold: one record per
// interval (order 2, breaks at every epoch) or one static record.
int ImportReader::shc_records(const ShcBlock &b, int deg, ImportedModel *out) {
  const int order = b.order;
  const std::vector<double> &epochs = b.times;
  // Number of coefficients of degrees 1 to deg, for example 13 * 15 = 195 for degree 13.
  const std::size_t nk = static_cast<std::size_t>(deg) * static_cast<std::size_t>(deg + 2);
  // Turns the storage from per coefficient to per epoch, the order in which records take it.
  // Positions the file does not give, such as degrees below nmin, stay zero.
  std::vector<std::vector<double>> values(epochs.size(), std::vector<double>(nk, 0.0));
  for (std::size_t i = 0; i < b.pos.size(); ++i)
    for (std::size_t k = 0; k < epochs.size(); ++k)
      values[k][static_cast<std::size_t>(b.pos[i])] = b.values[i][k];
  // The last epoch starts no record and serves as the end point of the last slope: epochs 2010,
  // 2015 and 2020 give two records.
  const std::size_t nrec = order == 1 ? 1 : epochs.size() - 1;
  std::vector<std::vector<double>> rates(nrec, std::vector<double>(nk, 0.0));
  int deg1 = 0;
  if (order == 2) {
    for (std::size_t i = 0; i < nrec; ++i) {
      // The span is in years, hence rates per year, as gs holds them: 100 at 2015 and 110 at 2020
      // give 10 / 5 = 2. Within the interval the record then follows the straight line between
      // both values.
      const double span = epochs[i + 1] - epochs[i];
      for (std::size_t k = 0; k < nk; ++k)
        rates[i][k] = (values[i + 1][k] - values[i][k]) / span;
      // The highest over all intervals, so every record of the file declares the same degree, even
      // one whose own interval is constant.
      deg1 = std::max(deg1, rate_degree(rates[i], deg));
    }
    // A non-zero rate above the limit means a value that changed between epochs, so shc_body has
    // recorded a line to point at. The message gives the highest such degree but the first such
    // coefficient.
    if (deg1 > MAX_V_DEG)
      return f.fail(b.sv_over_line,
                    format("coefficients of degree %d change with time (the first: n = %d, m = "
                           "%d): a model record holds time terms up to degree %d only",
                           deg1, b.sv_over_n, b.sv_over_m, MAX_V_DEG));
  }
  out->records.resize(nrec);
  for (std::size_t i = 0; i < nrec; ++i) {
    tmodel &r = out->records[i];
    init_record(r, deg, deg1, day_of_year(epochs[i]));
    std::copy(values[i].begin(), values[i].end(), r.g);
    // Copies no more than degrees 1 to deg1, which the check above holds to MAX_V_DEG, the highest
    // degree with time terms. With deg1 = 0 nothing is copied.
    const std::size_t nsv = static_cast<std::size_t>(deg1) * static_cast<std::size_t>(deg1 + 2);
    std::copy(rates[i].begin(), rates[i].begin() + static_cast<std::ptrdiff_t>(nsv), r.gs);
  }
  if (epochs.size() == 1) {
    // A stated range is widened where needed so that it contains the epoch at which the
    // coefficients hold.
    out->valid_from = b.has_range ? std::min(b.t_first, epochs[0]) : epochs[0];
    out->valid_to = b.has_range ? std::max(b.t_last, epochs[0]) : epochs[0];
  } else {
    out->valid_from = epochs.front();
    out->valid_to = epochs.back();
  }
  return 0;
}

// Any other file: the time-dependence layer, and one record without time
// terms (the coefficients at the start of the valid range) for the degrees,
// control slots and epoch.
int ImportReader::shc_layer(const std::vector<ShcBlock> &blocks, int deg, ImportedModel *out) {
  auto layer = std::make_shared<TimeLayer>();
  layer->nk = static_cast<std::size_t>(deg) * static_cast<std::size_t>(deg + 2);
  // Zero for every position first, so a coefficient that no block gives is a constant zero in the
  // layer.
  layer->fixed.assign(layer->nk, 0.0);
  bool timed = false;
  double from = 0, to = 0; // decimal years
  int from_line = 0;
  for (const ShcBlock &b : blocks) {
    // Epochs after the last break take no part in the fit or the valid range: N = 12 with step 5
    // keeps 2 * 5 + 1 = 11. Order 1 keeps them all, and must not reach the division since its step
    // may be 0.
    const std::size_t kept =
        static_cast<std::size_t>(b.order == 1 ? b.ntimes : ((b.ntimes - 1) / b.step) * b.step + 1);
    std::vector<double> days(kept);
    for (std::size_t j = 0; j < kept; ++j)
      days[j] = day_of_year(b.times[j]);
    std::vector<int> pos;
    std::vector<std::vector<double>> values;
    int top = 0;
    // In the order of the record (the rows of a file go 0, 1, -1, ... or
    // -n..n), so that a block's coefficients are one run of positions.
    std::vector<std::size_t> order(b.pos.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    // Sorts indices instead of the data, because pos, degree and values have to move together and
    // the block is const.
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return b.pos[x] < b.pos[y]; });
    for (std::size_t i : order) {
      const std::vector<double> &v = b.values[i];
      // A coefficient equal at all kept epochs goes to the fixed part and needs no spline. Later
      // epochs are left out of the comparison, as they would not affect the fit either.
      if (std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kept),
                      [&](double x) { return x == v[0]; })) {
        layer->fixed[static_cast<std::size_t>(b.pos[i])] = v[0];
        continue;
      }
      pos.push_back(b.pos[i]);
      values.push_back(v);
      top = std::max(top, b.degree[i]);
    }
    // A block whose coefficients all proved constant needs no fit, yet its epochs still limit the
    // valid range below.
    if (!pos.empty()) {
      SplineBlock sb;
      std::string why;
      if (!fit_block(b.order, b.step, days, pos, values, sb, &why))
        return f.fail(b.line, format("spline order %d, step %d: %s", b.order, b.step, why.c_str()));
      layer->blocks.push_back(std::move(sb));
      layer->rate_degree = std::max(layer->rate_degree, top);
    }
    if (b.ntimes > 1 && !b.pos.empty()) { // (a block of degrees above max_degree: no limit)
      // The valid range is what all such blocks share: the latest start and the earliest end.
      // Blocks of 2000 to 2020 and 2005 to 2025 give 2005 to 2020. from_line follows the block
      // that set the start, for the message on an empty overlap.
      const double first = b.times.front(), last = b.times[kept - 1];
      if (!timed || first > from) from = first, from_line = b.line;
      if (!timed || last < to) to = last;
      timed = true;
    }
  }
  if (timed && !(from <= to))
    return f.fail(from_line, format("the blocks' epochs do not overlap (this block starts at %s, "
                                    "after another one ends at %s): expected one common range",
                                    year_text(from).c_str(), year_text(to).c_str()));
  if (timed) {
    out->valid_from = from;
    out->valid_to = to;
  } else {
    // Reached when no block with kept coefficients has several epochs; the first block alone then
    // gives the range.
    const ShcBlock &b = blocks.front();
    out->valid_from = b.has_range ? std::min(b.t_first, b.times[0]) : b.times[0];
    out->valid_to = b.has_range ? std::max(b.t_last, b.times[0]) : b.times[0];
  }
  out->records.resize(1);
  tmodel &r = out->records[0];
  // The record declares no time terms, since the change with time is held by the layer. It must be
  // set up before the next line, which needs ref_day and fills g, and init_record would clear g
  // again.
  init_record(r, deg, 0, day_of_year(out->valid_from));
  layer_coefficients(*layer, r.ref_day, r.g, nullptr);
  out->layer = std::move(layer);
  return 0;
}

int ImportReader::shc(int max_degree, ImportedModel *out) {
  if (int st = open(max_degree, out)) return st;
  if (!lines.next_content(line))
    return f.fail(lines.number(),
                  format("expected the header line %s, found the end of the file", kShcHeaderForm));
  split(line, tok);
  std::vector<ShcBlock> blocks;
  std::vector<char> seen;
  int deg = 0, nmax = 0;
  for (;;) {
    blocks.emplace_back();
    // Valid for this round only: the next emplace_back may move the blocks in memory.
    ShcBlock &b = blocks.back();
    // Must run while tok still holds the header line; shc_body replaces it with the epochs and
    // then the coefficient lines.
    if (int st = shc_header(b, max_degree)) return st;
    if (int st = shc_body(b, seen)) return st;
    deg = std::max(deg, b.keep);
    nmax = std::max(nmax, b.nmax);
    // Content after a complete block must be another header. It is split here because shc_header
    // expects its tokens ready at the top of the loop.
    if (!lines.next_content(line)) break;
    split(line, tok);
    if (!shc_header_tokens(tok))
      return f.fail(lines.number(),
                    format("expected the end of the file (or the header line of another block) "
                           "after the %d coefficient lines, found '%s'",
                           b.ncoef, shown(line).c_str()));
  }
  const ShcBlock &b0 = blocks.front();
  // Records can hold straight lines between all epochs, or a single epoch. Everything else goes to
  // the layer: several blocks, a step above 1, other orders, or order 1 with several epochs.
  const bool records =
      blocks.size() == 1 && ((b0.order == 2 && b0.step == 1) || (b0.order == 1 && b0.ntimes == 1));
  if (int st = records ? shc_records(b0, deg, out) : shc_layer(blocks, deg, out)) {
    *out = ImportedModel();
    return st;
  }
  out->format = ImportFormat::shc;
  // An SHC header carries no name, so the file as given by the caller serves as one.
  out->name = f.file;
  out->file_degree = nmax;
  out->degree = deg;
  return 0;
}

// ---- COF ---------------------------------------------------------------------------

int ImportReader::cof(int max_degree, ImportedModel *out) {
  if (int st = open(max_degree, out)) return st;

  if (!lines.next_content(line))
    return f.fail(lines.number(),
                  "expected the header line 'epoch name date', found the end of the file");
  split(line, tok);
  const int header_line = lines.number();
  if (tok.size() != 3)
    return f.fail(header_line,
                  format("expected the header line 'epoch name date' (3 values), found %zu values",
                         tok.size()));
  double epoch;
  if (!parse_double(tok[0], epoch) || std::fabs(epoch) > kMaxEpochYears)
    return f.fail(header_line, format("expected the epoch as a decimal year, found '%s'",
                                      shown(tok[0]).c_str()));
  // Copied because tok is reused for the coefficient lines. The third header value is counted but
  // not interpreted.
  const std::string name(tok[1]);

  // Coefficient lines up to the line of 9s; values of the kept degrees.
  std::vector<double> g(static_cast<std::size_t>(MAX_0_DEG * (MAX_0_DEG + 2)), 0.0);
  // Sized like g for the highest degree a record holds, because a COF header does not state its
  // degree; it is known once the closing line is reached.
  std::vector<double> gs(g.size(), 0.0);
  std::vector<char> seen; // index n(n+1)/2 + m
  int nmax = 0, count = 0;
  const int keep = max_degree == 0 ? MAX_0_DEG : max_degree;
  // Lines of the first coefficient above the record's highest degree and of
  // the first kept secular variation above the time terms' highest degree.
  int over_line = 0, sv_over_line = 0, sv_over_n = 0, sv_over_m = 0;
  for (;;) {
    if (!lines.next_content(line))
      return f.fail(lines.number(), "the file ends without the closing line of 9s (expected "
                                    "'n m g h dg dh' or a line of 9s)");
    split(line, tok);
    // A lone token of four or more 9s closes the list, and nothing after it is read. Fewer 9s fall
    // through to the count check and are refused.
    if (tok.size() == 1 && tok[0].size() >= 4 &&
        tok[0].find_first_not_of('9') == std::string_view::npos)
      break;
    if (tok.size() != 6)
      return f.fail(lines.number(),
                    format("expected 6 numbers 'n m g h dg dh', found %zu values", tok.size()));
    int n, m;
    if (int st = degree_and_order(n, m)) return st;
    if (n < 1 || n > kMaxFileDegree)
      return f.fail(lines.number(), format("degree n = %d outside 1..%d", n, kMaxFileDegree));
    if (m < 0 || m > n)
      return f.fail(lines.number(), format("order m = %d outside 0..n for n = %d", m, n));
    double v[4];
    const char *vname[4] = {"g", "h", "dg", "dh"};
    for (int k = 0; k < 4; ++k)
      if (!parse_double(tok[static_cast<std::size_t>(k) + 2], v[k]))
        return f.fail(lines.number(),
                      format("expected a number for %s of n = %d, m = %d, found '%s'", vname[k], n,
                             m, shown(tok[static_cast<std::size_t>(k) + 2]).c_str()));
    if (m == 0 && (v[1] != 0.0 || v[3] != 0.0))
      return f.fail(lines.number(),
                    format("n = %d, m = 0 with h = %s and dh = %s: a coefficient of order 0 has "
                           "no sine term (expected 0 for h and dh)",
                           n, shown(tok[3]).c_str(), shown(tok[5]).c_str()));
    // One mark per pair (n, m), h having no mark of its own as it shares the line with g: n = 1, m
    // = 0 is at 1 and n = 2, m = 1 at 2 * 3 / 2 + 1 = 4. Index 0 stays unused.
    const std::size_t at = static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2 +
                           static_cast<std::size_t>(m);
    // Lines may come in any order, so the index can jump ahead. Growing to at least double the
    // size keeps the number of reallocations small.
    if (at >= seen.size()) seen.resize(std::max(at + 1, 2 * seen.size()), 0);
    if (seen[at])
      return f.fail(lines.number(), format("coefficient n = %d, m = %d given twice", n, m));
    seen[at] = 1;
    ++count;
    nmax = std::max(nmax, n);
    // Noted without failing, since whether such a degree matters depends on max_degree;
    // kept_degree decides at the end and uses this line for its message.
    if (n > MAX_0_DEG && over_line == 0) over_line = lines.number();
    if (n > MAX_V_DEG && n <= keep && (v[2] != 0.0 || (m > 0 && v[3] != 0.0)) && sv_over_line == 0)
      sv_over_line = lines.number(), sv_over_n = n, sv_over_m = m;
    // Dropped degrees have already been checked and counted by now. For the others g and dg go to
    // the position of order m, h and dh to that of order -m, the same layout as in an SHC file.
    if (n <= keep) {
      const auto p = static_cast<std::size_t>(indx(n, m));
      g[p] = v[0];
      gs[p] = v[2];
      if (m > 0) {
        const auto q = static_cast<std::size_t>(indx(n, -m));
        g[q] = v[1];
        gs[q] = v[3];
      }
    }
  }
  const int end_line = lines.number();
  if (nmax == 0) return f.fail(end_line, "no coefficient line before the closing line of 9s");
  // Makes every index the search below can use valid: for nmax = 2 the highest is 3 + 2 = 5, so
  // six entries.
  seen.resize(static_cast<std::size_t>(nmax) * static_cast<std::size_t>(nmax + 3) / 2 + 1, 0);
  // Repeats are already refused, so an equal count proves the set complete: nmax = 2 needs 2 * 5 /
  // 2 = 5 lines. The search runs on a mismatch and names the first gap.
  if (count != nmax * (nmax + 3) / 2)
    for (int n = 1; n <= nmax; ++n)
      for (int m = 0; m <= n; ++m)
        if (!seen[static_cast<std::size_t>(n * (n + 1) / 2 + m)])
          return f.fail(end_line, format("coefficient n = %d, m = %d missing (expected every order "
                                         "0..n of the degrees 1..%d before the line of 9s)",
                                         n, m, nmax));
  int deg = 0;
  if (int st = kept_degree(f, over_line, nmax, max_degree, deg)) return st;
  // Zero rates at the top are ignored, so a file listing dg and dh of 0 for its high degrees still
  // loads. Above MAX_V_DEG a non-zero one fails, and the loop has then stored its line.
  const int deg1 = rate_degree(gs, deg);
  if (deg1 > MAX_V_DEG)
    return f.fail(sv_over_line,
                  format("secular variation up to degree %d (the first: n = %d, m = %d): a model "
                         "record holds time terms up to degree %d only",
                         deg1, sv_over_n, sv_over_m, MAX_V_DEG));
  out->records.resize(1);
  tmodel &r = out->records[0];
  init_record(r, deg, deg1, day_of_year(epoch));
  const std::size_t nk = static_cast<std::size_t>(deg) * static_cast<std::size_t>(deg + 2);
  std::copy(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(nk), r.g);
  const std::size_t nsv = static_cast<std::size_t>(deg1) * static_cast<std::size_t>(deg1 + 2);
  std::copy(gs.begin(), gs.begin() + static_cast<std::ptrdiff_t>(nsv), r.gs);
  out->format = ImportFormat::cof;
  out->name = name;
  out->file_degree = nmax;
  out->degree = deg;
  out->valid_from = epoch;
  // The end is not read from the file but set five years after the epoch: 2025.0 is valid to
  // 2030.0.
  out->valid_to = epoch + 5.0;
  return 0;
}

int import_shc_text(std::string_view text, const char *file, int max_degree, ImportedModel *out,
                    std::string *message) {
  return ImportReader(text, file, message).shc(max_degree, out);
}

int import_cof_text(std::string_view text, const char *file, int max_degree, ImportedModel *out,
                    std::string *message) {
  return ImportReader(text, file, message).cof(max_degree, out);
}

int import_text(std::string_view text, const char *file, int max_degree, ImportedModel *out,
                std::string *message) {
  // detect_format uses its own pass over the text, so the reader chosen here starts again at the
  // first line.
  switch (detect_format(text)) {
  case ImportFormat::shc:
    return import_shc_text(text, file, max_degree, out, message);
  case ImportFormat::cof:
    return import_cof_text(text, file, max_degree, out, message);
  case ImportFormat::unknown:
    break;
  }
  *out = ImportedModel();
  Lines lines(text);
  std::string_view line;
  const bool any = lines.next_content(line);
  return Failure{file, message}.fail(
      any ? lines.number() : 0,
      any ? format("not an SHC or COF model file: expected the SHC header 'nmin nmax N order "
                   "steps t_first t_last' or the COF header 'epoch name date', found '%s'",
                   shown(line).c_str())
          : std::string("not an SHC or COF model file: the file holds no line"));
}

// On success status and message are left alone, so callers must initialise status. On failure the
// text comes back empty.
bool read_import_file(const char *path, std::string *text, int *status, std::string *message) {
  switch (read_text_file(path, text)) {
  case ReadFile::ok:
    return true;
  case ReadFile::cannot_open:
    *status = kImportOpenStatus;
    if (message) *message = format("file %s could not be opened", path ? path : "(null)");
    break;
  case ReadFile::too_large:
    *status = kImportFormatStatus;
    if (message) {
      *message = too_large_text(path);
      // The other messages have no trailing line break, so those of the shared text are removed
      // here.
      while (!message->empty() && message->back() == '\n')
        message->pop_back();
    }
    break;
  }
  text->clear();
  return false;
}

int import_model_file(const char *path, int max_degree, ImportedModel *out, std::string *message) {
  *out = ImportedModel();
  // The reader's lines and tokens point into this text, which ends with the call; nothing left in
  // *out may refer to it.
  std::string text;
  int status = 0;
  if (!read_import_file(path, &text, &status, message)) return status;
  return import_text(text, path, max_degree, out, message);
}

int import_file(const char *path, int max_degree, ImportedModel *out, std::string *message) {
  const int status = import_model_file(path, max_degree, out, message);
  // A layer means the import worked but its one record is just a snapshot at the start of the
  // valid range, without rates. Handing it out would hide the change with time, so the result is
  // cleared and refused.
  if (status != 0 || !out->layer) return status;
  *out = ImportedModel();
  if (message)
    *message = format("%s: a spline model (its coefficients change with time in a way one record "
                      "per interval cannot hold) has no model records to give: evaluate it "
                      "through the C++ API, the command line or Python, or take the record of one "
                      "time from orvik_import_model",
                      path ? path : "(null)");
  return kImportFormatStatus;
}

} // namespace orvik::detail

extern "C" int orvik_import_model(const char *path, double fday, int max_degree, tmodel *model,
                                  long model_nbytes, char *msg, size_t msg_len) {
  using namespace orvik::detail;
  std::string message;
  int status = 0;
  // Has to come before the clearing below, which writes a full record. With too small a size the
  // caller's memory is not touched.
  if (model_nbytes < static_cast<long>(sizeof(tmodel))) {
    status = 31;
    message = format("Model array needs at least %1d bytes", static_cast<int>(sizeof(tmodel)));
  } else {
    // If the import then fails, the caller is left with an all-zero record instead of old
    // contents.
    std::memset(static_cast<void *>(model), 0, sizeof(tmodel));
    ImportedModel im;
    status = import_model_file(path, max_degree, &im, &message);
    // With a day that is not finite a layer cannot be evaluated, so the branch below gives the
    // snapshot record at the start of the valid range.
    if (status == 0 && im.layer && std::isfinite(fday)) {
      // The coefficients at fday with their rates as first time derivatives.
      const auto r = layer_record(*im.layer, im.records.front(), fday, true);
      std::memcpy(static_cast<void *>(model), r.get(), sizeof(tmodel));
    } else if (status == 0) {
      std::vector<double> starts;
      for (const tmodel &r : im.records)
        starts.push_back(r.ref_day);
      // A day outside the epochs still gets a record: the first one before them, the last one
      // after them. A NaN selects the first. The index is valid because a successful import holds
      // at least one record.
      std::memcpy(static_cast<void *>(model), &im.records[interval_of(starts, fday)],
                  sizeof(tmodel));
    }
  }
  if (msg && msg_len > 0) {
    // One byte is reserved for the closing zero, so a long message is cut to msg_len - 1
    // characters. Success writes an empty text, and a null msg is allowed.
    const std::size_t n = status == 0 ? 0 : std::min(message.size(), msg_len - 1);
    std::memcpy(msg, message.data(), n);
    msg[n] = '\0';
  }
  return status;
}
