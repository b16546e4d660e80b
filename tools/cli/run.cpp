// The run of orvik: the model, the files, and the loop over blocks of input
// (read, parse, evaluate, print), with the progress bar and the timings.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "columns.hpp"
#include "coords.hpp"
#include "csv.hpp"
#include "evaluate.hpp"
#include "generate.hpp"
#include "navigation.hpp"
#include "output.hpp"
#include "settings.hpp"

namespace orvik::cli {

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A model without an external part (an SHC or COF model) cannot give the
// external field, and the drivers and part switches given on the command line
// (flags, or the commands NO and RESET of a part) cannot act on it: a usage
// error that says so, rather than zeros.
std::optional<int> refuse_without_external(const Settings &s, const orvik::Model &m) {
  if (m.has_external()) return std::nullopt;
  // Holds the first reason found; the loops below stop as soon as it is set, so the message names
  // a single option.
  std::string what;
  if (s.source == orvik::Source::external) what = "--part external";
  for (std::size_t k = 0; what.empty() && k < orvik::external_parts.size(); ++k)
    if (s.part_off[k]) what = std::string(orvik::external_parts[k].flag);
  if (what.empty() && s.drivers_given) what = "--est/--ist/--imf-by";
  // rfind with position 0 tests only the start of the string, so it is a prefix match.
  for (std::size_t k = 0; what.empty() && k < s.commands.size(); ++k)
    if (s.commands[k].rfind("NO", 0) == 0 || s.commands[k].rfind("RESET", 0) == 0)
      what = "--command \"" + s.commands[k] + "\"";
  if (what.empty()) return std::nullopt;
  const bool part = s.source == orvik::Source::external;
  std::fprintf(stderr,
               "orvik: %s: the model %s has no external part (an SHC or COF model holds the "
               "internal field only; its total field is the internal field): %s, or give a model "
               "with an external part (--model-dir DIR)\n",
               what.c_str(), m.name().c_str(),
               part ? "use --part total or internal" : "leave the option out");
  return 2;
}

// Loads the model and applies the switches; an exit status on failure.
std::optional<int> load_model(const Settings &s, std::optional<orvik::Model> &model) {
  // The three single files count only when all of them are given.
  if (s.model.empty() && s.model_dir.empty() &&
      (s.main_file.empty() || s.sm_file.empty() || s.gsm_file.empty())) {
    std::fprintf(stderr, "orvik: give the model as --model FILE|NAME, as --model-dir DIR or as "
                         "--main FILE --sm FILE --gsm FILE (see --help)\n");
    return 2;
  }
  try {
    // --model wins over --model-dir, which wins over the three single files.
    if (!s.model.empty()) {
      orvik::ImportOptions opt;
      opt.max_degree = s.max_degree;
      model.emplace(orvik::Model::load(s.model, opt));
      if (s.verbose) model->set_verbose(true);
    } else {
      const orvik::ModelPaths paths = s.model_dir.empty()
                                          ? orvik::ModelPaths{s.main_file, s.sm_file, s.gsm_file}
                                          : orvik::ModelPaths::in_directory(s.model_dir);
      model.emplace(paths, s.verbose);
    }
  } catch (const orvik::Error &e) {
    std::fprintf(stderr, "orvik: cannot load the model: %s (status %d)\n", e.what(), e.status());
    return 3;
  }
  // Needs the loaded model, and comes before the switches so that the user gets this explanation
  // rather than an error from set_part or command.
  if (auto status = refuse_without_external(s, *model)) return status;
  try {
    // Order matters: parts first, then the degree range, then the commands in the order given, so
    // a command acts on the state the options have set. A refusal here is a usage error (2),
    // unlike a failed load (3).
    for (std::size_t k = 0; k < orvik::external_parts.size(); ++k)
      if (s.part_off[k]) model->set_part(orvik::external_parts[k].part, false);
    if (s.has_degree) model->set_degree_range(s.degree.first, s.degree.second);
    for (const auto &c : s.commands)
      model->command(c);
  } catch (const orvik::Error &e) {
    std::fprintf(stderr, "orvik: %s\n", e.what());
    return 2;
  }
  return std::nullopt;
}

// Progress display on standard error, shown only on a terminal. With a known input size it draws a
// bar, otherwise a count of points.
class Progress {
public:
  Progress(const Settings &s, std::FILE *in) {
    struct stat st;
    // Only a regular file has a size known beforehand. Pipes, and the memory stream of generated
    // points, which has no file descriptor, leave total_bytes_ at -1.
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) total_bytes_ = st.st_size;
    tty_ = !s.no_progress && isatty(STDERR_FILENO);
    // Inputs under 8 MiB start without a display; update() may still turn it on later.
    on_ = tty_ && total_bytes_ >= (8 << 20);
  }
  void update(long long consumed, long long points, Clock::time_point now) {
    if (tty_ && !on_ && points >= 200000) on_ = true; // a long pipe
    // At most one redraw in 200 ms, so that terminal output does not slow the loop.
    if (on_ && now - last_ > std::chrono::milliseconds(200)) {
      last_ = now;
      show(consumed, points);
    }
  }
  // Draws the final state whatever the time since the last redraw, and ends the line so that later
  // messages start on a fresh one.
  void end(long long consumed, long long points) {
    if (!on_) return;
    show(consumed, points);
    std::fputc('\n', stderr);
  }

private:
  void show(long long consumed, long long points) const {
    if (total_bytes_ > 0) {
      const int pct = static_cast<int>(100.0 * static_cast<double>(consumed) /
                                       static_cast<double>(std::max(1LL, total_bytes_)));
      // 50 % gives 15 signs and 15 blanks. The clamp keeps both widths within 0..30 even if more
      // was read than the size found at the start, as with a growing file.
      const int bar = std::clamp(pct, 0, 100) * 30 / 100;
      std::fprintf(stderr, "\rorvik: [%.*s%*s] %3d%%  %lld points", bar,
                   "==============================", 30 - bar, "", pct, points);
    } else {
      std::fprintf(stderr, "\rorvik: %lld points", points);
    }
    std::fflush(stderr);
  }
  long long total_bytes_ = -1;
  bool tty_ = false, on_ = false;
  Clock::time_point last_ = Clock::now();
};

} // namespace

// Runs the whole job and returns the exit status. Model and navigation are prepared before any
// file is opened, so a failure there leaves an existing output file as it was.
int run(const Settings &s) {
  // Library messages go to standard error, since standard output may carry the data.
  orvik::set_message_sink(
      [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
  const unsigned threads = orvik::thread_count(s.threads);

  std::optional<orvik::Model> model;
  if (auto status = load_model(s, model)) return *status;
  Navigation nav;
  if (auto status = nav.prepare(s, *model)) return *status;
  std::optional<CoordsColumns> coords;
  if (CoordsColumns::wanted(s)) coords.emplace(s, *model);

  // Input and output.
  std::FILE *in = stdin;
  if (s.input != "-") {
    in = std::fopen(s.input.c_str(), "rb");
    if (!in) {
      std::fprintf(stderr, "orvik: cannot open %s: %s\n", s.input.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::FILE *out = stdout;
  if (s.output != "-") {
    // Opening truncates the file, which is why the input is opened first: a mistyped input name
    // does not cost an old output.
    out = std::fopen(s.output.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "orvik: cannot create %s: %s\n", s.output.c_str(), std::strerror(errno));
      if (in != stdin) std::fclose(in);
      return 1;
    }
  }
  // --grid and --series: the generated points, read from memory.
  std::string generated;
  if (!s.grid.empty() || !s.series.empty()) {
    std::string error;
    if (!generated_input(s, in, generated, error)) {
      std::fprintf(stderr, "orvik: %s\n", error.c_str());
      if (in != stdin) std::fclose(in);
      if (out != stdout) std::fclose(out);
      return 1;
    }
    // From here on the points come from the memory of `generated`, which must stay unchanged until
    // the stream is closed at the end.
    if (in != stdin) std::fclose(in);
    in = fmemopen(generated.data(), generated.size(), "rb");
    if (!in) {
      std::fprintf(stderr, "orvik: %s\n", std::strerror(errno));
      if (out != stdout) std::fclose(out);
      return 1;
    }
  }
  const bool close_in = in != stdin;
  // Takes over `out`: finish() closes it, so nothing below may do so.
  Writer writer(out, s.output == "-" ? "standard output" : s.output);
  Progress progress(s, in);
  LineReader reader(in, s.block_bytes);

  Clock::duration t_read{}, t_parse{}, t_eval{}, t_print{};
  long long points = 0, skipped = 0;
  bool header_done = false;
  // The formatter keeps a reference to L, which read_header fills in; ev and formatter are
  // optional because they can be built only after that.
  Layout L;
  std::optional<Evaluator> ev;
  std::optional<Formatter> formatter;
  RangeCounts outside;
  MetresCounts metres;
  metres.radius = s.geocentric;
  Block b;
  int status = 0;
  const auto t_start = Clock::now();
  struct Joined { // joined on every way out, an exception's included
    std::thread t;
    void join() {
      if (t.joinable()) t.join();
    }
    // Destroying a std::thread that is still joinable would end the program.
    ~Joined() { join(); }
  };
  // A regular file: the next block is read while this one is processed (from
  // a pipe the run would wait for more input even after an error).
  struct stat in_stat;
  // fstat fails on the memory stream, so generated points are read in turn as well.
  const bool read_ahead = fstat(fileno(in), &in_stat) == 0 && S_ISREG(in_stat.st_mode);
  // While read_job runs, `ahead`, `ahead_got` and the reader belong to its thread; the loop
  // touches them only after the join.
  std::vector<Line> ahead;
  bool ahead_got = false;
  Joined read_job; // after what its thread uses: joined before those go
  long long consumed = 0;
  // The text of a block is written by a thread of its own while the next
  // block is read, parsed, evaluated and formatted; `written` holds it (and
  // keeps its buffers for the block after).
  std::vector<std::string> written;
  // Declared after `written` and the writer, so that it is joined before they are destroyed.
  Joined write_job;
  auto wait_write = [&] { write_job.join(); };
  auto write_text = [&](std::vector<std::string> &pieces) {
    for (const auto &piece : pieces)
      if (!writer.write(piece)) break;
  };

  // One pass takes a block, starts reading the next, parses, evaluates and formats its own, then
  // waits for the previous write before starting a new one. Blocks therefore reach the output in
  // input order.
  for (;;) {
    const auto t0 = Clock::now();
    bool got;
    if (read_job.t.joinable()) {
      read_job.join();
      got = ahead_got;
      // The swap also hands the old line buffer back for the next read.
      std::swap(b.lines, ahead);
    } else {
      got = reader.next(b.lines);
    }
    // Copied while no read is running; progress.update must use this copy, since the reader may
    // already be busy with the next block.
    consumed = reader.consumed();
    if (!got) {
      if (reader.error()) {
        std::fprintf(stderr, "orvik: read error on %s\n", s.input.c_str());
        status = 1;
      }
      break;
    }
    if (!header_done && !b.lines.empty()) {
      // A copy, because the erase below moves the other lines into its place.
      const Line head = b.lines.front();
      b.lines.erase(b.lines.begin());
      if (auto err = read_header(head.text, s, L)) {
        std::fprintf(stderr, "orvik: line %ld: %s\n", head.number, err->c_str());
        status = 1;
        break;
      }
      try {
        ev.emplace(s, *model, L, threads);
        nav.check_header(L);
      } catch (const std::exception &e) {
        std::fprintf(stderr, "orvik: %s\n", e.what());
        status = 2;
        break;
      }
      metres.column = length_column(L, s.geocentric);
      formatter.emplace(s, L, &nav);
      if (coords) formatter->set_coords(&*coords);
      header_done = true;
      if (!model->has_external() && (L.has(Slot::est) || L.has(Slot::ist) || L.has(Slot::imf_by)))
        std::fprintf(stderr,
                     "orvik: the model %s has no external part: the total field is the internal "
                     "field (the driver columns est, ist, imf_by have no effect)\n",
                     model->name().c_str());
      // The writer has no lock of its own, so a write from this thread must first wait for the
      // writing thread.
      wait_write();
      // Leaves with status 0; finish() reports the failure at the end and makes it 1.
      if (!writer.write(formatter->header(head.text))) break;
    }
    if (read_ahead) {
      try {
        read_job.t = std::thread([&] { ahead_got = reader.next(ahead); });
      } catch (const std::system_error &) {
        // no thread to spare: the next block is read in turn
      }
    }
    const auto t1 = Clock::now();
    t_read += t1 - t0;
    // The block held nothing but the header line; a read already started is picked up at the top
    // of the loop.
    if (b.lines.empty()) continue;

    ev->parse(b);
    // Has to stand between parse and evaluate, so that evaluation sees the block with the drivers
    // applied.
    nav.apply_drivers(b);
    std::size_t n = b.lines.size();
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      if (b.ok[k]) continue;
      if (s.skip_invalid) {
        std::fprintf(stderr, "orvik: line %ld: %s (skipped)\n", b.lines[k].number,
                     b.error[k].c_str());
        ++skipped;
      } else {
        std::fprintf(stderr, "orvik: line %ld: %s\n", b.lines[k].number, b.error[k].c_str());
        n = k; // the lines before it are still written
        status = 1;
        break;
      }
    }
    const auto t2 = Clock::now();
    t_parse += t2 - t1;
    ev->evaluate(b, n);
    const auto t3 = Clock::now();
    t_eval += t3 - t2;
    formatter->format(b, n, threads);
    // `written` is in use until the previous write ends, so the swap below must not come earlier.
    // A failure of that write shows up here too.
    wait_write();
    if (writer.failed()) break;
    std::swap(b.text, written);
    try {
      // std::ref is needed because std::thread copies its arguments; the text is to be used in
      // place and its buffers kept.
      write_job.t = std::thread(write_text, std::ref(written));
    } catch (const std::system_error &) {
      write_text(written); // no thread to spare: written here
    }
    const auto t4 = Clock::now();
    // Covers formatting and the wait for the previous write, not the write itself. Likewise, with
    // reading ahead t_read is mostly the wait for the reader.
    t_print += t4 - t3;
    // Stops at n, so lines after a fatal error add neither to the count nor to the warnings.
    for (std::size_t k = 0; k < n; ++k) {
      points += b.ok[k];
      if (b.ok[k] && b.validity[k]) outside.add(b.validity[k], b.lines[k].number);
      if (b.ok[k] && !std::isnan(b.metres[k])) metres.add(b.metres[k], b.lines[k].number);
    }
    nav.count(b, n);
    progress.update(consumed, points, t4);
    if (status != 0) break; // (a failed write is seen before the next one)
  }
  // Both threads must be done before the writer's state, the reader's count and the input stream
  // are used below.
  wait_write();
  read_job.join();
  progress.end(reader.consumed(), points);
  // Reported only if nothing else went wrong, so that a read error is not followed by a misleading
  // second message.
  if (status == 0 && !header_done && !writer.failed()) {
    std::fprintf(stderr, "orvik: the input has no header line\n");
    status = 1;
  }
  if (skipped) std::fprintf(stderr, "orvik: skipped %lld invalid lines\n", skipped);
  std::fputs(metres.warning().c_str(), stderr);
  std::fputs(outside.warnings(*model).c_str(), stderr);
  std::fputs(nav.warnings().c_str(), stderr);
  // An earlier error status is kept; a write failure alone gives 1.
  if (!writer.finish()) {
    std::fprintf(stderr, "orvik: %s\n", writer.message().c_str());
    status = status ? status : 1;
  }
  if (s.timing)
    std::fprintf(stderr,
                 "orvik: %lld points, %u threads: read %.3f s, parse %.3f s, evaluate %.3f s, "
                 "print %.3f s, total %.3f s\n",
                 points, threads, seconds(t_read), seconds(t_parse), seconds(t_eval),
                 seconds(t_print), seconds(Clock::now() - t_start));
  if (close_in) std::fclose(in);
  return status;
}

} // namespace orvik::cli
