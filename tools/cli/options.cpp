/*
 * Turns the command line into a filled Settings, or into an exit status when the run should not
 * start. parse_command_line registers the options with CLI11, which writes plain values straight
 * into Settings and named choices into local strings. After the parse those strings become enum
 * values, and rules that span several options are checked. Navigation, coordinate and generator
 * options are handled by their own functions, called at fixed points: two register options before
 * the parse, two check or read the settings at the end.
 */
#include "options.hpp"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "coords.hpp"
#include "csv.hpp"
#include "generate.hpp"
#include "navigation.hpp"

namespace orvik::cli {

namespace {

// Shown by --help above the option list, with kFooter below it.
constexpr const char *kDescription =
    "orvik - evaluates the orvik geomagnetic field model at the points of a CSV file.\n\n"
    "Reads points (time, position and optionally the activity drivers Est, Ist and\n"
    "IMF-By) as CSV from INPUT or standard input and writes them to standard output\n"
    "with the field: X (north), Y (east), Z (down) in nT, then F (total intensity)\n"
    "and H (horizontal intensity) in nT, D (declination) and I (inclination) in\n"
    "degrees. With geodetic input (the default) X and Z are in the geodetic frame\n"
    "(north along the ellipsoid, down along its normal); with --geocentric in the\n"
    "geocentric frame.";

// Backslashes in the examples are doubled so that the help shows \n as typed in a shell. Status 2
// in the list is what parse_command_line returns for every command line it refuses, so the two
// have to stay in step.
constexpr const char *kFooter =
    "INPUT COLUMNS\n"
    "  The first line that is not blank or a comment (#) is a header naming the columns\n"
    "  (case does not matter, columns may come in any order, other columns are passed\n"
    "  through):\n"
    "    time, date, datetime, t   ISO-8601 UTC, e.g. 2005-06-30T12:00Z (or see --time)\n"
    "    year, decimal_year        decimal year (365.25-day years from 2000.0)\n"
    "    fday, day, days           days from 2000-01-01T00:00 UT\n"
    "    lat, latitude             geodetic (WGS84) latitude; with --geocentric geocentric\n"
    "    colat, colatitude, theta  geocentric colatitude (--geocentric only)\n"
    "    lon, long, longitude, phi east longitude\n"
    "    height, h, alt, altitude  height above the WGS84 ellipsoid, km (geodetic input)\n"
    "    r, rad, radius            geocentric radius, km (--geocentric)\n"
    "    height_m, alt_km, radius_m, altitude(ft), ...  the same with the unit: km, m or ft\n"
    "    est, ist, imf_by          activity drivers in nT (else --est, --ist, --imf-by)\n"
    "  NaN in an input gives NaN in the output. A malformed line is reported with its\n"
    "  line number on standard error and ends the run with exit status 1 (the lines\n"
    "  before it are written); with --skip-invalid it is reported and skipped.\n"
    "  Points outside the documented ranges (radius 3480 to 100000 km, time within the\n"
    "  model's valid range) are evaluated with one warning per kind on standard error;\n"
    "  with --strict they are malformed lines. With no unit declared (by the column name\n"
    "  or --height-unit) heights outside -100..100 km and radii above 100000 km look like\n"
    "  metres: they are read as km with one warning, with --strict they are malformed lines.\n\n"
    "EXAMPLE\n"
    "  printf 'station,lat,lon,height,time\\nNGK,52.07,12.68,0.078,2005-06-30T12:00\\n' \\\n"
    "    | orvik --model-dir D --degree 1 13\n"
    "  printf 'lat,lon,height,time\\n52.07,12.68,0.078,2026-12-21\\n' | orvik --model igrf14 "
    "--rates\n\n"
    "EXIT STATUS\n"
    "  0 success, 1 malformed input or I/O error, 2 usage error or illegal command,\n"
    "  3 the model could not be loaded.";

// The field delimiter named on the command line.
std::optional<char> delimiter_from(const std::string &text) {
  // Names are matched after lower(), so "TAB" works like "tab". A tab may arrive as the word, as a
  // backslash and a t left unexpanded by the shell, or as the character itself.
  const std::string t = lower(text);
  if (t == "tab" || t == "\\t" || t == "\t") return '\t';
  if (t == "space" || t == " ") return ' ';
  if (t == "comma") return ',';
  if (t == "semicolon") return ';';
  if (t == "pipe") return '|';
  // The length test keeps longer text such as ",;" out, and empty text also ends in nullopt, which
  // the caller reports as a usage error.
  if (t.size() == 1 && std::string_view(",;|").find(t[0]) != std::string_view::npos) return t[0];
  return std::nullopt;
}

} // namespace

// Returns -1 when the run should go on and an exit status of 0 or more when it should end, with
// the text already written; main tests for exactly this. On a status of 0 or more s may be only
// partly filled, so it should not be used for a run.
int parse_command_line(int argc, char **argv, Settings &s) {
  CLI::App app{kDescription, "orvik"};
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  // The version flag ends the parse by an exception, as --help does, and so leaves through the
  // catch block below with status 0.
  app.set_version_flag("--version", std::string("orvik ") + orvik::version_string,
                       "print the version and exit");

  app.add_option("INPUT", s.input, "CSV file of points; - or none: standard input")
      ->type_name("FILE");
  app.add_option("-o,--output", s.output, "write the result to FILE, not standard output")
      ->type_name("FILE");

  auto *dir = app.add_option("-m,--model-dir", s.model_dir,
                             "directory with orvik-3.1.cof, sm2geo_coeff, gsm2geo_coeff")
                  ->type_name("DIR")
                  ->group("Model");
  auto *mainf = app.add_option("--main", s.main_file, "main model coefficient file")
                    ->type_name("FILE")
                    ->group("Model");
  auto *smf = app.add_option("--sm", s.sm_file, "SM rotation coefficient file")
                  ->type_name("FILE")
                  ->group("Model");
  auto *gsmf = app.add_option("--gsm", s.gsm_file, "GSM rotation coefficient file")
                   ->type_name("FILE")
                   ->group("Model");
  auto *model = app.add_option("--model", s.model,
                               "an SHC or COF model file (told by its content), a model "
                               "directory, or a bundled model by name: igrf14, wmm2025, example "
                               "(data search path: ORVIK_DATA_PATH, then the install data "
                               "directory)")
                    ->type_name("FILE|NAME")
                    ->group("Model");
  auto *maxdeg = app.add_option("--max-degree", s.max_degree,
                                "keep the internal degrees up to N of the --model (SHC, COF "
                                "or three-file model; a file above degree 120, such as WMMHR, "
                                "needs 120 or less)")
                     ->check(CLI::Range(1, 120))
                     ->type_name("N")
                     ->group("Model");
  // --max-degree alone is refused: it applies to a --model, not to --model-dir or the three
  // separate files.
  maxdeg->needs(model);
  // The model comes from one source: a directory, three coefficient files or --model. CLI11
  // records an exclusion on both options, so each pair is named once.
  dir->excludes(mainf)->excludes(smf)->excludes(gsmf);
  model->excludes(dir)->excludes(mainf)->excludes(smf)->excludes(gsmf);
  // Unlike an exclusion, a need holds in one direction only, so each of the three files names the
  // other two. --main with --sm but no --gsm is therefore an error, whichever two are given.
  mainf->needs(smf)->needs(gsmf);
  smf->needs(mainf)->needs(gsmf);
  gsmf->needs(mainf)->needs(smf);

  // CLI11 keeps references to these strings and fills them during parse, so they must live until
  // then. An option that is not given leaves its string alone: part_name stays "total", while an
  // empty time_name means the format follows from the column name.
  std::string time_name, part_name = "total", delimiter = ",", format = "csv";
  app.add_flag("--geocentric", s.geocentric,
               "geocentric input: lat or colat, lon, radius (km); default: geodetic WGS84 lat, "
               "lon, height (km)")
      ->group("Input");
  app.add_flag("--radians", s.radians, "angles in radians (default: degrees)")->group("Input");
  app.add_option("--time", time_name,
                 "time column format: iso, year (decimal) or day (days from 2000.0); "
                 "default: by the column name")
      ->check(CLI::IsMember({"iso", "year", "day"}, CLI::ignore_case))
      ->type_name("FORMAT")
      ->group("Input");
  app.add_option("--at", s.at,
                 "time of every point when the input has no time column: ISO-8601 UTC "
                 "(2026-12-21T12:00Z), a month (2026-12: its first day) or now (UTC); a number "
                 "with --time year (decimal year) or --time day")
      ->type_name("TIME")
      ->group("Input");
  // Takes exactly two words per use and no more, so a word after them can still be read as INPUT.
  app.add_option("--grid", s.grid,
                 "evaluate a grid instead of an input: LAT0:LAT1:STEP LON0:LON1:STEP in degrees "
                 "(both ends included; an end below the start runs downwards), at --at TIME, "
                 "heights --height (default 0) or radii --radius; output columns lat, lon, "
                 "height or radius first")
      ->expected(2)
      ->allow_extra_args(false)
      ->type_name("LATS LONS")
      ->group("Input");
  // Has no default text here, so the conversion after the parse can leave the unit in Settings as
  // it was.
  std::string height_unit;
  app.add_option("--height-unit", height_unit,
                 "unit of the height (or radius) column and of the --height/--radius lists: km "
                 "(default), m or ft; a column name can say it too: height_m, alt_km")
      ->check(CLI::IsMember({"km", "m", "ft"}, CLI::ignore_case))
      ->type_name("UNIT")
      ->group("Input");
  // The list is one word split at commas: --height 0,100,400 gives three heights. Without
  // allow_extra_args(false) the option would go on taking words and could swallow the INPUT name
  // after it.
  app.add_option("--height", s.heights,
                 "heights of --grid above WGS84, km or --height-unit (list: 0,100,400)")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("KM,...")
      ->group("Input");
  app.add_option("--radius", s.radii,
                 "geocentric radii of --grid, km or --height-unit (list; geocentric grid)")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("KM,...")
      ->group("Input");
  // START, END and STEP are three separate words and stay text here; read_generators interprets
  // them once the time format is known.
  app.add_option("--series", s.series,
                 "a time series at the input's points: START END STEP (times ISO-8601, a month, "
                 "now or decimal years, with --time day days; STEP in days or with s, min, h, d, "
                 "mo, y: a year is 365.25 days, a month a twelfth of it); output column time "
                 "(ISO-8601) first, year with --time year, fday with --time day; the input has "
                 "no time column")
      ->expected(3)
      ->allow_extra_args(false)
      ->type_name("START END STEP")
      ->group("Input");
  // Has no membership check at this point, since names and characters are both allowed;
  // delimiter_from decides after the parse.
  app.add_option("--delimiter", delimiter,
                 "field delimiter of input and output: , (default) ; | tab or space (runs of "
                 "blanks and tabs), also by name: comma semicolon pipe")
      ->type_name("CHAR")
      ->group("Input");
  app.add_flag("--skip-invalid", s.skip_invalid, "report malformed lines and leave them out")
      ->group("Input");
  app.add_flag("--strict", s.strict,
               "points outside the documented ranges (radius, time) and lengths that look like "
               "metres with no declared unit are malformed lines")
      ->group("Input");

  app.add_option("--part", part_name,
                 "total (default), internal (core, crust) or external (magnetosphere, induced)")
      ->check(CLI::IsMember({"total", "internal", "external"}, CLI::ignore_case))
      ->type_name("PART")
      ->group("Field");
  auto *degree = app.add_option("--degree", s.degree, "sum internal degrees MIN to MAX only")
                     ->type_name("MIN MAX")
                     ->group("Field");
  // --est, --ist and --imf-by must be registered under these exact names before
  // add_navigation_options runs, which looks them up to bar them beside --drivers.
  app.add_option("--est", s.est, "Est (nT) when the input has no est column; default 0")
      ->type_name("NT")
      ->group("Field");
  app.add_option("--ist", s.ist, "Ist (nT) when the input has no ist column; default 0")
      ->type_name("NT")
      ->group("Field");
  app.add_option("--imf-by", s.imf_by, "IMF-By (nT) when there is no imf_by column; default 0")
      ->type_name("NT")
      ->group("Field");
  // One flag for each entry of the library's table. The index ties them together: flag k sets
  // part_off[k], so part_off needs a place for every entry, in the same order as the table.
  for (std::size_t k = 0; k < orvik::external_parts.size(); ++k) {
    const orvik::PartInfo &p = orvik::external_parts[k];
    app.add_flag(std::string(p.flag), s.part_off[k], "leave out the " + std::string(p.description))
        ->group("Field");
  }
  // Each --command takes one word, quoted if it holds blanks, and a repeat adds another to the
  // list. In --command "NO GSM_IND" points.csv the file name is still INPUT.
  app.add_option("--command", s.commands,
                 "control command applied last, e.g. \"NO GSM_IND\" (repeatable; only the "
                 "documented commands, written exactly)")
      ->allow_extra_args(false)
      ->type_name("CMD")
      ->group("Field");
  app.add_flag("--verbose", s.verbose, "diagnostic echo of the library on standard error")
      ->group("Field");
  std::string method_name;
  app.add_option("--method", method_name,
                 "exact (default: the bits of the literal algorithm) or regrouped (the internal "
                 "field within 10 N eps S of the exact one, faster; bits may differ between "
                 "processors)")
      ->check(CLI::IsMember({"exact", "regrouped"}, CLI::ignore_case))
      ->type_name("METHOD")
      ->group("Field");

  app.add_option("--format", format, "csv (default) or jsonl (one JSON object per line)")
      ->check(CLI::IsMember({"csv", "jsonl"}, CLI::ignore_case))
      ->type_name("FORMAT")
      ->group("Output");
  app.add_flag("--units", s.units, "column names with units: X_nT ... D_deg, I_deg")
      ->group("Output");
  app.add_option("--precision", s.precision, "digits after the decimal point (default 4)")
      ->check(CLI::Range(0, 17))
      ->type_name("N")
      ->group("Output");
  app.add_flag("--exact", s.exact, "shortest text that reads back to the same double")
      ->group("Output");
  app.add_flag("--rates", s.rates,
               "add the secular variation of the internal field and of its elements: dX, dY, "
               "dZ, dF, dH in nT/yr, dD and dI in degrees/yr (the external part has no rates)")
      ->group("Output");
  app.add_option("-j,--threads", s.threads, "threads to use (default: all cores)")
      ->type_name("N")
      ->group("Output");
  app.add_flag("--timing", s.timing, "report read, parse, evaluate and print times on stderr")
      ->group("Output");
  app.add_flag("--no-progress", s.no_progress,
               "no progress bar (shown on a terminal for big inputs)")
      ->group("Output");
  // Accepts 1 byte to 2^30 bytes (1 GiB); the default in the help is 2^22 bytes (4 MiB). The
  // bounds are size_t so that the check compares in an unsigned type of full width.
  app.add_option("--block", s.block_bytes, "bytes of input per block (default 4194304)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
      ->type_name("BYTES")
      ->group("Output");
  // Has to follow the driver options above, which it looks up, and like add_coords_options has to
  // precede the parse, or its options would be unknown.
  add_navigation_options(app, s);
  add_coords_options(app, s);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // --help and --version also arrive here as exceptions. app.exit prints the text and gives 0
    // for those two; the library's various error numbers are folded into the one documented
    // status, 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  // Whether --degree was given cannot be told from the pair itself, so the count of its uses is
  // kept separately.
  s.has_degree = degree->count() > 0;
  // True if at least one of the three was typed, whatever its value: --est 0 counts as given
  // although 0 is also the default.
  s.drivers_given = app.count("--est") + app.count("--ist") + app.count("--imf-by") > 0;
  // Equal ends are allowed, so --degree 5 5 sums a single degree while --degree 13 1 is refused.
  // Without the option the pair is not compared.
  if (s.has_degree && s.degree.first > s.degree.second) {
    std::fprintf(stderr,
                 "orvik: --degree %d %d: MIN is greater than MAX (give the lower degree first)\n",
                 s.degree.first, s.degree.second);
    return 2;
  }
  // The default "," passes through here as well, so s.delimiter is set on every successful parse.
  if (const auto d = delimiter_from(delimiter)) {
    s.delimiter = *d;
  } else {
    std::fprintf(stderr, "orvik: --delimiter %s: give one of , ; | tab space\n", delimiter.c_str());
    return 2;
  }
  if (const auto u = length_unit_from(height_unit)) s.height_unit = *u;
  // The choices were accepted in any case, so they are lowered before being compared: "Internal"
  // has to match "internal".
  const std::string tn = lower(time_name), pn = lower(part_name);
  // With no --time the format in Settings is kept. The last branch can stand for day without a
  // test, because the membership check let only iso, year and day through.
  if (!tn.empty())
    s.time_format = tn == "iso"    ? TimeFormat::iso
                    : tn == "year" ? TimeFormat::year
                                   : TimeFormat::day;
  // total is both the default and the remaining case, since the check allows no fourth name.
  s.source = pn == "internal"   ? orvik::Source::internal
             : pn == "external" ? orvik::Source::external
                                : orvik::Source::total;
  s.format = lower(format) == "jsonl" ? OutputFormat::jsonl : OutputFormat::csv;
  // Only regrouped changes the setting; exact, or no --method at all, keeps the one Settings
  // starts with.
  if (lower(method_name) == "regrouped") s.method = orvik::Method::regrouped;
  // Needs s.source, so it must stay below the conversion of --part.
  if (s.rates && s.source == orvik::Source::external) {
    std::fprintf(stderr, "orvik: --rates: the external part has no rates (its drivers are "
                         "indices, not functions of time); use --part internal or total\n");
    return 2;
  }
  // Returns a message without the program name or a newline, which are added here; an empty result
  // means the options fit together.
  if (auto e = check_coords_options(s)) {
    std::fprintf(stderr, "orvik: %s\n", e->c_str());
    return 2;
  }
  // Comes last because --height-unit and --time govern how the lists and times of --grid and
  // --series are to be read, and both are settled by now.
  if (auto e = read_generators(s)) {
    std::fprintf(stderr, "orvik: %s\n", e->c_str());
    return 2;
  }
  // Negative so that it cannot be mistaken for an exit status, in particular not for the 0 of
  // --help.
  return -1;
}

} // namespace orvik::cli
