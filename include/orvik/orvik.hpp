// orvik/orvik.hpp - the C++ interface of the orvik geomagnetic field model.
//
// A Model owns one loaded model record (on the heap) and evaluates the
// internal field (core and crust), the external field (magnetosphere plus the
// field it induces in the Earth) and their sum at given times and places,
// point by point or in batches spread over threads. Free functions convert
// times (ISO-8601 UTC, decimal years) to the library's day count, geodetic
// (WGS84) positions to geocentric ones, and field components to the derived
// elements H, F, D, I.
//
// Conventions used throughout:
//  - time: days from 2000-01-01T00:00 UT ("fday"); a decimal year y is the day
//    (y - 2000) * 365.25;
//  - position: geocentric radius in km, geocentric colatitude and east
//    longitude in radians;
//  - activity drivers: Est, Ist and IMF-By in nT; Est = 9999 switches the Est
//    and Ist parts off;
//  - field: nT; x north, y east, z down (in the geocentric frame unless a
//    function says otherwise); f the total intensity.
//
// Thread safety: a const Model may be used for evaluation from any number of
// threads at once. Non-const members (commands, setters, assignment) must not
// run while another thread uses the same Model. Different Model objects are
// independent. Library messages (the diagnostic echo of the verbose mode and
// the notes of the degree commands) go to the process-wide message sink of
// orvik3d1.h (orvik_set_message_sink), standard output by default.
#pragma once

// This interface needs C++20 (std::span and designated initialisers). A
// compiler whose default is older (g++ 12: C++17) takes -std=c++20, which the
// pkg-config module orvik++ adds (pkg-config --cflags --libs orvik++); the C
// headers (orvik3d1.h) need only C99 and the module orvik.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "orvik/orvik.hpp needs C++20: compile with -std=c++20 (pkg-config --cflags orvik++)"
#endif

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvik/constants.hpp>
#include <orvik/version.h>

namespace orvik {

/// Version of the library, from project(VERSION) in CMakeLists.txt (through
/// the generated header orvik/version.h): "MAJOR.MINOR.PATCH".
inline constexpr int version_major = ORVIK_VERSION_MAJOR;
inline constexpr int version_minor = ORVIK_VERSION_MINOR;
inline constexpr int version_patch = ORVIK_VERSION_PATCH;
inline constexpr const char *version_string = ORVIK_VERSION_STRING;

/// Failure of the library: a model that could not be loaded, or an illegal
/// control command. status() is the library's status: 38 main model file
/// (or SHC/COF file, or named model) cannot be opened or found, 31..36 and 39
/// faults of the main file, 40 a malformed or unsupported SHC or COF file,
/// 21..23 of the SM rotation file, 11..13 of the GSM rotation file, -1
/// illegal command.
/// what() is the library's message for it (without a trailing line break).
class Error : public std::runtime_error {
public:
  Error(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
  /// The library's status of the failure.
  int status() const noexcept { return status_; }

private:
  int status_;
};

/// Field components at one point, nT: x north, y east, z down, f total
/// intensity.
struct Field {
  double x = 0, y = 0, z = 0, f = 0;
};

/// Field components at one point without an intensity, nT.
struct Vector {
  double x = 0, y = 0, z = 0;
};

/// Activity drivers of the external field, nT. Est = 9999 (est_off)
/// switches the Est and Ist parts off.
struct Drivers {
  double est = 0, ist = 0, imf_by = 0;
};

/// One evaluation point: time (days from 2000-01-01T00:00 UT), geocentric
/// radius (km), colatitude and east longitude (radians) and the drivers.
struct Point {
  double fday = 0, rad = 0, theta = 0, phi = 0;
  double est = 0, ist = 0, imf_by = 0;
};

/// Which field a batch evaluation computes.
enum class Source {
  internal, ///< core and crust (Model::internal)
  external, ///< magnetosphere plus induced (Model::external)
  total     ///< the sum of both (Model::total)
};

/// The parts of the external field that can be switched off and on. The
/// value is the control slot of the part in the model record.
enum class ExternalPart : int {
  sm = 4,              ///< static SM part (degree as loaded)
  sm_induced = 5,      ///< field induced by the static SM part
  est = 6,             ///< Est-driven SM part
  ist = 7,             ///< Ist-driven SM part
  gsm = 8,             ///< static GSM part
  gsm_induced = 9,     ///< field induced by the static GSM part
  imf_by = 10,         ///< IMF-By-driven GSM part
  imf_by_induced = 11, ///< field induced by the IMF-By part
  est_factor = 12      ///< scaling of Est and Ist by the model's SM factor
};

// ---- Documented ranges -----------------------------------------------------

/// Why a point lies outside the documented ranges (a bit set; 0 = inside).
/// Such a point is still evaluated; the check only tells a front end what to
/// warn about (see Model::check_point).
enum Validity : unsigned {
  valid = 0,
  time_outside = 1,       ///< outside the model's valid time range
  radius_inside_core = 2, ///< radius below min_valid_radius (3480 km, inside the core)
  radius_beyond = 4,      ///< radius above max_valid_radius (100000 km)
};

/// Documented radius range of the model, km: from the core-mantle boundary
/// to 100000 km (beyond, the magnetospheric expansion has no meaning).
inline constexpr double min_valid_radius = 3480.0, max_valid_radius = 100000.0;

/// Whether `action` is one of the documented control commands, written
/// exactly: "DEGREE MIN MAX" (MIN and MAX unsigned integers; after DEGREE
/// one of ' ', '-', '=', '_'; between the numbers one or more of ' ', ',',
/// '/', '-'), "DEGREE RESET" (also "DEGREE_RESET", "DEGREERESET"),
/// "NO NAME" for NAME one of SM, GSM_IND, GSM_IMFBY_IND, GSM, IMFBY, EST_FAC,
/// EST, IST, "RESET NAME" for NAME one of SM, GSM_IND, GSM, IMFBY_IND, IMFBY,
/// EST_FAC, EST, IST, "VERBOSE ON" and "VERBOSE OFF" ('_' may replace the
/// blank after NO, RESET and VERBOSE). Nothing may follow (no trailing
/// blank). The C entry orvik_control keeps the command language's own prefix
/// rules; Model::command and the front ends accept only these. Thread-safe.
bool is_documented_command(std::string_view action) noexcept;

/// One line listing the documented commands, for messages.
const char *documented_commands() noexcept;

// ---- Parts of the external field -------------------------------------------

/// One part of the external field as every front end names it.
struct PartInfo {
  ExternalPart part;
  std::string_view name;        ///< name in the APIs, e.g. "gsm_induced"
  int slot;                     ///< control slot in the model record
  std::string_view no_word;     ///< name after "NO " in the commands; empty: none
  bool no_whole;                ///< the NO name must be the whole rest of the command
  std::string_view reset_word;  ///< name after "RESET " in the commands; empty: none
  std::string_view flag;        ///< command-line flag that switches the part off
  std::string_view description; ///< one line: what the part is
};

/// The nine parts, in the order of their control slots. The control commands
/// compare a name as a prefix of the rest of the command (the whole rest for
/// no_whole) and take the longest name that fits.
inline constexpr std::array<PartInfo, 9> external_parts = {{
    {ExternalPart::sm, "sm", 4, "SM", false, "SM", "--no-sm", "static SM part"},
    {ExternalPart::sm_induced, "sm_induced", 5, "", false, "", "--no-sm-induced",
     "field induced by the static SM part"},
    {ExternalPart::est, "est", 6, "EST", false, "EST", "--no-est", "Est-driven SM part"},
    {ExternalPart::ist, "ist", 7, "IST", false, "IST", "--no-ist", "Ist-driven SM part"},
    {ExternalPart::gsm, "gsm", 8, "GSM", false, "GSM", "--no-gsm", "static GSM part"},
    {ExternalPart::gsm_induced, "gsm_induced", 9, "GSM_IND", false, "GSM_IND", "--no-gsm-induced",
     "field induced by the static GSM part"},
    {ExternalPart::imf_by, "imf_by", 10, "IMFBY", false, "IMFBY", "--no-imf-by",
     "IMF-By-driven GSM part"},
    {ExternalPart::imf_by_induced, "imf_by_induced", 11, "GSM_IMFBY_IND", false, "IMFBY_IND",
     "--no-imf-by-induced", "field induced by the IMF-By part"},
    {ExternalPart::est_factor, "est_factor", 12, "EST_FAC", true, "EST_FAC", "--no-est-factor",
     "scaling of Est and Ist by the model's SM factor"},
}};

/// The table entry of a part (a value outside the enumerators gives the
/// nearest entry).
constexpr const PartInfo &part_info(ExternalPart part) noexcept {
  const int i = static_cast<int>(part) - static_cast<int>(ExternalPart::sm);
  return external_parts[static_cast<std::size_t>(i < 0 ? 0 : (i > 8 ? 8 : i))];
}

/// The part of an API name ("sm", "sm_induced", ..., "est_factor"; exact,
/// case-sensitive), or no value.
constexpr std::optional<ExternalPart> part_from_name(std::string_view name) noexcept {
  for (const PartInfo &p : external_parts)
    if (p.name == name) return p.part;
  return std::nullopt;
}

// ---- Messages --------------------------------------------------------------

/// Receives one formatted piece of library text at a time (the diagnostic
/// echo of the verbose mode, the notes of the degree commands, the message of
/// an illegal command). The text ends with its own line break where the
/// library writes one.
using MessageSink = std::function<void(std::string_view text)>;

/// Sets the process-wide message sink (the one orvik_set_message_sink of
/// orvik3d1.h sets); an empty sink restores the default, standard output.
/// Thread-safe; a message being delivered while the sink changes still goes
/// to the old sink. The sink may be called from any thread that evaluates.
void set_message_sink(MessageSink sink);

// ---- Threads ---------------------------------------------------------------

/// The number of threads a request of `threads` means: `threads` itself, or
/// std::thread::hardware_concurrency() (at least 1) for 0.
unsigned thread_count(unsigned threads) noexcept;

/// The core's thread pool: runs fn(begin, end) over consecutive chunks of
/// [0, n) on up to `threads` threads (0: thread_count(0)), the calling thread
/// included. Chunks of `grain` elements (the last one shorter) are handed out
/// in order of demand; grain 0 picks n / (16 * threads), at least 16 and at
/// most 4096, and on one thread runs fn once over [0, n). Never more threads
/// than chunks; when the system cannot start as
/// many threads as asked, fewer run (down to the calling thread alone). If fn
/// throws, no further chunk starts and the first exception is rethrown here
/// once every thread has finished. Returns the number of threads used.
unsigned parallel_for(std::size_t n, unsigned threads,
                      const std::function<void(std::size_t begin, std::size_t end)> &fn,
                      std::size_t grain = 0);

// ---- Inputs of a batch -----------------------------------------------------

/// The "scalar or one per point" rule of batch inputs: an input of `size`
/// values fits a batch of n points when it holds one value for every point
/// (size 1) or one value per point (size n).
constexpr bool scalar_or_per_point(std::size_t size, std::size_t n) noexcept {
  return size == 1 || size == n;
}

/// Value of point i of an input under that rule: s[0] for one value, s[i] for
/// one per point, `if_empty` for an empty input.
template <class T>
constexpr T per_point(std::span<const T> s, std::size_t i, T if_empty = T{}) noexcept {
  return s.empty() ? if_empty : s[s.size() == 1 ? 0 : i];
}

/// The three files of a model.
struct ModelPaths {
  std::string main; ///< main model coefficient file
  std::string sm;   ///< SM rotation coefficient file
  std::string gsm;  ///< GSM rotation coefficient file

  /// The standard names in a directory: DIR/orvik-3.1.cof, DIR/sm2geo_coeff,
  /// DIR/gsm2geo_coeff.
  static ModelPaths in_directory(const std::string &dir);
};

/// Inputs of a batch, as a structure of arrays. Every span has either n
/// elements (one per point) or exactly one (the same value for every point),
/// where n is the largest size among them. The driver spans may also be empty
/// (meaning 0 for every point). The spans must stay valid during the call.
struct PointSpans {
  std::span<const double> fday, rad, theta, phi;
  std::span<const double> est{}, ist{}, imf_by{};

  /// The number of points: the largest size among the spans.
  std::size_t size() const noexcept;
  /// Throws std::invalid_argument (naming `who`) when a span does not fit
  /// size() points under the rule above.
  void check(const char *who = "orvik::PointSpans") const;
  /// Point i (drivers of an empty span are 0).
  Point at(std::size_t i) const noexcept {
    return {per_point(fday, i), per_point(rad, i), per_point(theta, i), per_point(phi, i),
            per_point(est, i),  per_point(ist, i), per_point(imf_by, i)};
  }
};

/// Outputs of a batch: x, y, z must have n elements; f must have n elements
/// or be empty (not written). For Source::external, f receives
/// sqrt(x*x + y*y + z*z).
struct FieldSpans {
  std::span<double> x, y, z, f{};
};

/// Options of a model import (Model::from_shc, from_cof, load, named).
struct ImportOptions {
  /// Highest internal degree kept: 0 keeps every degree of the file (a file
  /// above degree 120 is then an error, status 40); 1..120 drops the degrees
  /// above it (WMMHR-2025, degree 133, loads with 120). The same rule holds
  /// for a three-file model that load() or named() finds (a model
  /// directory): its static coefficients and their time terms above the
  /// degree are dropped, degree() is the degree kept, and every field equals
  /// to the bit that of the whole model with the degree range 1..max_degree.
  /// A value outside 0..120 is an error, status 40.
  int max_degree = 0;
};

/// Secular variation at one point: the time derivatives of the internal
/// field's components and of its derived elements.
struct SecularVariation {
  double dx = 0, dy = 0, dz = 0; ///< north, east, down, nT/yr
  double dh = 0, df = 0;         ///< horizontal and total intensity, nT/yr
  double dd = 0, di = 0;         ///< declination and inclination, degrees/yr
};

/// How the internal field is summed, in every front end.
enum class Method {
  /// The bits of the literal algorithm (the default).
  exact,
  /// Opt-in, NOT bit-identical: monic column recursions with the powers of
  /// a/r folded in and a complex Horner sum over the orders, in vector lanes
  /// with fused multiply-add (docs/batch.md, "The regrouped method"). Each
  /// component is within 10 N eps S of the exact field (eps = 2^-53, N the
  /// highest degree summed, S = sum over the degrees summed of
  /// (n+1) (a/r)^(n+2) ||g_n||, a bound on any component), within 2e-14 |B|
  /// on Earth-like spectra. The bits may differ between instruction sets
  /// (AVX-512F, AVX2, the portable kernel without FMA), never with the
  /// number of threads. The external field is added as in the exact method.
  regrouped
};

/// Options of a batch evaluation.
struct BatchOptions {
  /// Number of threads; 0 means std::thread::hardware_concurrency(). Small
  /// batches use fewer threads. The result does not depend on it.
  unsigned threads = 0;
  /// Points side by side in vector lanes: 0 the widest the processor has,
  /// or 2, 4, 8 (fewer where the processor lacks them). The result does not
  /// depend on it. With Method::regrouped: 8 AVX-512F, 4 AVX2, 1 or 2 the
  /// portable kernel without FMA (the result may differ in the last bits).
  unsigned lanes = 0;
  /// The internal field's summation: exact (bits) or regrouped (a bound).
  Method method = Method::exact;
};

/// A grid at one time and one set of drivers: every latitude times every
/// longitude times every level.
///  - geodetic (the default): latitudes are geodetic (WGS84) and levels are
///    heights above the ellipsoid in km; each point is the point
///    geocentric_from_geodetic(lat, lon, height) and its components are
///    given in the geodetic frame (to_geodetic_frame), as a point-by-point
///    evaluation of those positions would give them;
///  - geocentric: latitudes are geocentric and levels are radii in km; the
///    colatitude is (90 - lat) * pi / 180 and the longitude
///    remainder(lon, 360) * pi / 180; components in the geocentric frame.
struct Grid {
  std::vector<double> latitudes;  ///< degrees, -90..90
  std::vector<double> longitudes; ///< degrees east
  std::vector<double> levels;     ///< heights (geodetic) or radii (geocentric), km
  bool geodetic = true;
  double fday = 0;   ///< days from 2000-01-01T00:00 UT
  Drivers drivers{}; ///< activity drivers of the external field
};

/// How a grid is summed.
enum class GridMethod {
  /// The bits of point-by-point evaluation (Model::evaluate of each point):
  /// the Legendre values, powers and products of each latitude circle and
  /// the cos/sin of each longitude are formed once and shared.
  exact,
  /// Opt-in, NOT bit-identical: the internal sum of each latitude circle is
  /// regrouped by order (the sums over degrees first, then one sum over
  /// orders per longitude: O(N) per point instead of O(N^2)). The
  /// difference from the exact method is a rounding difference, within
  /// 1e-13 of |B| (tested on random models to degree 120, poles included).
  /// Circles in the pole caps and points outside the lane domain are
  /// evaluated exactly.
  circle_regrouped,
  /// The grid's name in the vocabulary of Method: circle_regrouped.
  regrouped = circle_regrouped
};

/// Options of a grid evaluation.
struct GridOptions {
  GridMethod method = GridMethod::exact;
  unsigned threads = 0; ///< as BatchOptions::threads
  unsigned lanes = 0;   ///< as BatchOptions::lanes
};

/// Field on a grid: nlat * nlon * nlev values per component, point (i, j, k)
/// (latitude i, longitude j, level k) at index (i * nlon + j) * nlev + k,
/// that is row-major arrays shaped (nlat, nlon, nlev).
struct GridField {
  std::size_t nlat = 0, nlon = 0, nlev = 0;
  std::vector<double> x, y, z, f;
  std::size_t index(std::size_t i, std::size_t j, std::size_t k) const noexcept {
    return (i * nlon + j) * nlev + k;
  }
};

/// A loaded model: one model record owned on the heap.
///
/// Evaluation members are const and may run from several threads at once on
/// the same object; they report nothing and throw nothing. Anything the C
/// evaluation entries would write into the record during an evaluation is
/// settled when the model is loaded and after every command, so a const
/// evaluation reads the record only. Results of the point and batch members
/// are identical to the bit with those of the C entries orvik_internal_field_mp,
/// orvik_external_field_mp and orvik_field_mp on the same record, for every
/// finite input in the domain; a non-finite (NaN or infinite) time or
/// position, a radius of 0 or below, or a colatitude outside 0..pi (the field
/// at no point) gives NaN components without calling the core. (The C
/// entries evaluate whatever they are given.)
///
/// A moved-from Model may only be assigned to or destroyed.
class Model {
public:
  /// Loads a model from its three files.
  /// @param main, sm, gsm  the main model file and the SM and GSM rotation
  ///   files.
  /// @param verbose  switches the diagnostic echo on (loader and evaluations).
  /// @throws Error with the library's status and message when a file cannot be
  ///   opened or is malformed. Never ends the process.
  Model(const std::string &main, const std::string &sm, const std::string &gsm,
        bool verbose = false);
  /// Loads a model from ModelPaths. @throws Error as above.
  explicit Model(const ModelPaths &paths, bool verbose = false);
  /// Loads the three standard names in a directory (ModelPaths::in_directory).
  /// @throws Error as above.
  static Model from_directory(const std::string &dir, bool verbose = false);
  /// A Model holding a copy of a stored record (record_size bytes, the layout
  /// of tmodel in tmodel.h; e.g. the record inside a MATLAB model array),
  /// after checking that the loader and the control commands can produce it,
  /// so that no evaluation reads or writes outside an array (a record whose
  /// sm_induced part was switched off with set_part is not such a record: no
  /// command switches that part). set_part(p, true)
  /// then restores the record's default_control value of the part (1 for est
  /// and ist, as after loading). The data need not be aligned.
  /// @throws std::invalid_argument when size is not record_size; what() is
  ///   "model record of N bytes, expected 455744". @throws std::invalid_argument
  ///   when the record is not sound; what() names the first offending field
  ///   and its value, e.g. "deg_int = 130 outside 0..120".
  static Model from_record(const void *data, std::size_t size);

  /// Imports an SHC file (spline order 1, one epoch, or 2, piecewise
  /// linear): one record per interval between epochs, each with its epoch
  /// and linear rate; a time picks its interval (the epoch at its start
  /// included), times outside the range extend the first or last interval.
  /// Any other SHC file (B-splines of orders 1 to 20, breaks every step-th
  /// epoch, several blocks; docs/models.md) keeps its splines: the
  /// coefficients and rates at each time come from them, linear beyond the
  /// end breaks. Epochs are decimal years on the day scale, any year. An imported model
  /// has no external part: external() gives 0 (NaN for non-finite input),
  /// total() equals internal() and set_part() changes nothing.
  /// @throws Error 38 when the file cannot be opened, 40 when it is
  ///   malformed or unsupported (the message names the file, the line and
  ///   what was expected).
  static Model from_shc(const std::string &path, const ImportOptions &opt = {});
  /// Imports a COF file (epoch, degree up to 120 or max_degree, linear
  /// secular variation; valid for the five years from its epoch).
  /// @throws Error as from_shc.
  static Model from_cof(const std::string &path, const ImportOptions &opt = {});
  /// The same from a text in memory; `name` stands for the file in messages.
  /// The format is told by the content (SHC or COF header).
  static Model from_text(std::string_view text, const std::string &name,
                         const ImportOptions &opt = {});
  /// Loads by content: a directory holding the three files of a model, or an
  /// SHC or COF file (told by its first line, not its name). A text without a
  /// '/' that names no existing file is looked up as a name (named()).
  /// @throws Error as from_shc and the three-file constructor.
  static Model load(const std::string &path_or_name, const ImportOptions &opt = {});
  /// A model found by name through the data search path (find_model_file):
  /// "igrf14", "wmm2025", "example" (the bundled three-file model), or any
  /// NAME.shc / NAME.cof in a directory of the path.
  /// @throws Error 38 naming the directories searched when nothing matches.
  static Model named(const std::string &name, const ImportOptions &opt = {});

  /// Copies the whole record (about 455 KB).
  Model(const Model &other);
  Model &operator=(const Model &other);
  Model(Model &&) noexcept;
  Model &operator=(Model &&) noexcept;
  ~Model();

  // ---- Commands and settings (not thread-safe with respect to this object)

  /// Applies one control command (DEGREE, NO, RESET and VERBOSE families,
  /// e.g. "DEGREE 1 13", "NO GSM_IND", "RESET EST", "VERBOSE ON"). Only the
  /// documented commands, written exactly, are accepted
  /// (is_documented_command): a misspelt name that the command language's
  /// prefix rules would read as another one ("NO IMFBY_IND", "NO SM_IND",
  /// "NO EST_FAC " with a trailing blank) is refused.
  /// @return the command's result: 0 for DEGREE and NO, the restored value
  ///   for RESET, 1 for VERBOSE ON, 0 for VERBOSE OFF.
  /// @throws Error with status -1 for any other command: its message is
  ///   "Illegal command string ACTION in orvik_control!" followed by the list
  ///   of the documented commands (documented_commands()). The record is left
  ///   unchanged; the first sentence also goes to the message sink.
  int command(std::string_view action);

  /// Sets the range of internal degrees summed, like the command
  /// "DEGREE min max": the bounds are exchanged when min > max, a lower bound
  /// below 1 becomes 1 and an upper bound above the model's degree becomes
  /// that degree (each with a note to the message sink); an upper bound below
  /// 0 counts as 0 (an empty range). Throws nothing.
  void set_degree_range(int min, int max);
  /// Restores the loaded degree range 1..degree(), like "DEGREE RESET".
  void reset_degree_range();
  /// The working degree range (lowest, highest degree summed).
  std::pair<int, int> degree_range() const noexcept;

  /// Switches a part of the external field off (like the command "NO ...")
  /// or back on to its value right after loading (its degree, or 1). A part
  /// the model does not have stays off. Throws nothing. Unlike the command
  /// "RESET EST"/"RESET IST", which restore 0, switching est or ist on
  /// restores 1.
  void set_part(ExternalPart part, bool on);
  /// Whether a part of the external field is on (its control slot > 0).
  bool part_enabled(ExternalPart part) const noexcept;

  /// Switches the diagnostic echo on or off (like "VERBOSE ON"/"VERBOSE OFF").
  void set_verbose(bool on);
  bool verbose() const noexcept;

  // ---- Information

  /// Degree of the static internal coefficients of the model (1..120).
  int degree() const noexcept;
  /// Model epoch as a decimal year (2000.0 when the file gives none).
  double epoch() const noexcept;
  /// Model epoch on the day scale.
  double epoch_day() const noexcept;
  /// Whether the model was imported from an SHC or COF file.
  bool imported() const noexcept;
  /// Whether the model has an external part (SM or GSM sections: a
  /// three-file model). An imported model (SHC, COF) has none: its
  /// external() is 0, its total() is its internal field, and the drivers
  /// and set_part() change nothing. Front ends refuse to evaluate the
  /// external part of such a model.
  bool has_external() const noexcept;
  /// Number of records: the intervals of a piecewise-linear model (26 for
  /// IGRF-14), 1 otherwise.
  std::size_t intervals() const noexcept;
  /// Epoch (day scale) of each record, in time order.
  std::vector<double> interval_epochs() const;
  /// Model name: the COF header's name, the SHC file name, the main file
  /// name of a three-file model.
  const std::string &name() const noexcept;
  /// The model's valid time range in days (first, last): SHC first to last
  /// epoch, COF epoch to epoch + 5 years; for a model file without its own
  /// range (the three-file model) epoch_day() -+ 100 * 365.25.
  std::pair<double, double> valid_time_range() const noexcept;
  /// Validity bits of a point at time fday (days) and radius rad (km): the
  /// Validity values whose ranges it lies outside, 0 inside. The bounds
  /// themselves are inside; a NaN time or radius sets no bit (its result is
  /// NaN anyway). A point outside is still evaluated (an imported model
  /// extends its nearest interval). Thread-safe.
  unsigned check_point(double fday, double rad) const noexcept;
  /// The 15 working control slots of the record.
  std::array<int, 15> controls() const noexcept;
  /// The raw record (record_size bytes, layout of tmodel in tmodel.h), for
  /// passing to the C entries of orvik3d1.h or for storing. Valid while the
  /// Model lives and is not modified.
  const void *record_data() const noexcept;

  // ---- Evaluation at one point (const, thread-safe, noexcept)

  /// Internal field at time fday (days), radius rad (km), colatitude theta and
  /// east longitude phi (radians). f is sqrt(h*h + z*z), h the horizontal
  /// intensity, as the C entry computes it.
  Field internal(double fday, double rad, double theta, double phi) const noexcept;
  /// External plus induced field at one point for the given drivers. A
  /// model without an external part (has_external() false) gives 0 (NaN for
  /// non-finite input or a position outside the domain).
  Vector external(double fday, double rad, double theta, double phi,
                  const Drivers &drivers) const noexcept;
  /// Internal plus external field; f is sqrt(x*x + y*y + z*z) of the sum.
  /// For a model without an external part this is the internal field (the
  /// drivers have no effect).
  Field total(double fday, double rad, double theta, double phi,
              const Drivers &drivers) const noexcept;
  /// Internal, external (f = sqrt(x*x + y*y + z*z)) or total field at p.
  Field evaluate(Source source, const Point &p) const noexcept;
  /// The same with a method: Method::exact is evaluate(source, p);
  /// Method::regrouped sums the internal field with the regrouped method
  /// (its table is built on the first call after loading or a command),
  /// the external field as always.
  Field evaluate(Source source, const Point &p, Method method) const noexcept;
  /// Secular variation of the internal field: the analytic time derivative
  /// of the Taylor series of each coefficient (three-file model) or of the
  /// linear segment (imported model), synthesised like the field, with the
  /// derived rates of H, F, D and I (element_rates). The external part has
  /// no rates (its drivers are indices, not functions of time). NaN where
  /// internal() gives NaN (non-finite input, positions outside the domain).
  SecularVariation secular_variation(double fday, double rad, double theta,
                                     double phi) const noexcept;

  // ---- Batch evaluation (const, thread-safe)

  /// Evaluates every point of a batch, spread over opt.threads threads. The
  /// result of each point is identical to the bit with evaluate() for it.
  /// @throws std::invalid_argument when the span sizes do not fit (see
  ///   PointSpans and FieldSpans). When the system cannot start as many
  ///   threads as asked, the batch runs on fewer (down to the calling thread).
  void evaluate(Source source, const PointSpans &in, const FieldSpans &out,
                const BatchOptions &opt = {}) const;
  /// The same over an array of points; out must have in.size() elements.
  /// @throws std::invalid_argument when the sizes differ.
  void evaluate(Source source, std::span<const Point> in, std::span<Field> out,
                const BatchOptions &opt = {}) const;

  /// The field on a grid (see Grid, GridMethod). Empty coordinate lists give
  /// an empty result. Spread over opt.threads threads by latitude circle.
  /// Non-finite or out-of-range coordinates give what the point evaluation
  /// gives for them.
  /// @throws std::length_error when nlat * nlon * nlev values per component
  ///   exceed what a std::vector<double> can hold (the product is checked,
  ///   never wrapped around).
  GridField grid(Source source, const Grid &grid, const GridOptions &opt = {}) const;

  /// A time series at every point: out[p * times.size() + t] is the field of
  /// points[p] at times[t] (the points' own fday is not used). Each value is
  /// identical to the bit with evaluate() for that point and time.
  /// @throws std::invalid_argument when out.size() != points.size() *
  ///   times.size(). @throws std::length_error when that product exceeds
  ///   the size_t range (checked, never wrapped around).
  void series(Source source, std::span<const Point> points, std::span<const double> times,
              std::span<Field> out, const BatchOptions &opt = {}) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Model();
  static Model from_import(void *imported);
  void settle() noexcept;
  void keep_degrees(int max_degree) noexcept;
  const void *record_at(double fday) const noexcept;
  const void *batch_record(const void *inputs, std::size_t n) const noexcept;
  const void *regrouped_table(const void *record) const;
  // A batch of n points given as batch inputs and outputs (the engine's
  // structures): the record or records they take, then the engine.
  void evaluate_inputs(Source source, const void *inputs, const void *outputs, std::size_t n,
                       const BatchOptions &opt) const;
};

// ---- Data search path --------------------------------------------------------

/// The directories searched for models by name, in order: those of the
/// environment variable ORVIK_DATA_PATH (colon-separated), those given to
/// add_data_directory, the install data directory of the running installed
/// copy (share/orvik beside the installed library or program, found at run
/// time: an install into another prefix or moved keeps its models), the
/// install data directory compiled in (<prefix>/share/orvik), then the
/// source tree's data/ (so that a build tree finds the bundled models).
std::vector<std::string> data_search_path();

/// Adds a directory to the data search path of this process, after those
/// of ORVIK_DATA_PATH and those added before, ahead of the install data
/// directory: for a front end that carries its own copy of the bundled
/// models (the Python package adds its folder orvik/data when imported).
/// An empty text or a directory already added changes nothing. Thread-safe.
void add_data_directory(const std::string &dir);

/// Path of the model called `name` in the search path: in each directory in
/// turn DIR/NAME (a file, or a directory with the three files of a model),
/// then NAME.shc or NAME.cof (letters in either case). "igrf14" and
/// "wmm2025" are the bundled IGRF-14 and WMM2025, "example" the bundled
/// three-file model. @throws Error 38 naming the directories searched.
std::string find_model_file(const std::string &name);

/// The file or directory a path or a name stands for (the rule of
/// Model::load): the path itself when it exists or holds a '/', else the
/// model of that name (find_model_file). @throws Error 38 as find_model_file.
std::string resolve_model_path(const std::string &path_or_name);

// ---- The dipole of a main model file ------------------------------------------

/// The static degree-1 coefficients of a main model file (the internal
/// coefficients g10, g11, h11 of the file, without their time terms) and the
/// file's epoch.
struct MainDipole {
  double g10 = 0, g11 = 0, h11 = 0; ///< nT
  double epoch = 0;                 ///< the epoch as a decimal year (decimal_year_from_day)
};

/// Reads the main model file at `path` alone, without rotation files, with
/// the loader of the Model constructor (the same checks, nothing printed),
/// and gives its dipole: for a front end that needs only that, such as the
/// generator of rotation files. Thread-safe.
/// @throws Error with the loader's status and message (38 when the file
///   cannot be opened; 32 to 36 and 39 when it is malformed), the message
///   without its closing line break, as the Model constructor throws it.
MainDipole read_main_dipole(const std::string &path);

// ---- Time ------------------------------------------------------------------

/// Day count (days from 2000-01-01T00:00 UT) of a decimal year, with 365.25-day
/// years: (year - 2000) * 365.25. 2005.0 is day 1826.25 (2004-12-31T06:00 UT).
/// Thread-safe.
constexpr double day_from_decimal_year(double year) noexcept { return (year - 2000.0) * 365.25; }

/// Decimal year of a day count: 2000 + day / 365.25. Thread-safe.
constexpr double decimal_year_from_day(double day) noexcept { return 2000.0 + day / 365.25; }

/// Day count of an ISO-8601 UTC date and time, exact in the proleptic
/// Gregorian calendar (leap years included, no leap seconds). Accepted forms:
/// "YYYY-MM-DD", then optionally "T" (or one blank) and "hh:mm", "hh:mm:ss"
/// or "hh:mm:ss.fff..." (any number of decimals), then optionally "Z" or an
/// offset "+hh:mm", "-hh:mm", "+hhmm", "+hh" that is subtracted to give UT.
/// Years 0000..9999, hours 00..23, minutes 00..59, seconds 00..59.999...
/// @return the day count, or no value when the text is not such a date.
/// Thread-safe.
std::optional<double> try_day_from_iso(std::string_view text) noexcept;

/// As try_day_from_iso. @throws std::invalid_argument naming the text when it
/// is not an accepted date.
double day_from_iso(std::string_view text);

/// ISO-8601 UTC text "YYYY-MM-DDThh:mm:ssZ" of a day count, rounded to
/// `decimals` decimals of the second (0..9; with decimals > 0 the seconds
/// carry that many digits after the point). Round trip: for any whole second
/// of the years 0000..9999, day_from_iso(iso_from_day(d)) == d for
/// d = day_from_iso(text), and iso_from_day(day_from_iso(t)) == t for t in the
/// form above. @throws std::invalid_argument for a non-finite day, a result
/// outside the years 0000..9999 or decimals outside 0..9. Thread-safe.
std::string iso_from_day(double day, int decimals = 0);

// ---- Position --------------------------------------------------------------

/// WGS84 ellipsoid: equatorial radius (km) and flattening.
inline constexpr double wgs84_a = 6378.137;
inline constexpr double wgs84_f = 1.0 / 298.257223563;

/// A geocentric position and the rotation between its geocentric and geodetic
/// frames: psi is the geodetic minus the geocentric latitude.
struct Geocentric {
  double rad = 0;     ///< geocentric radius, km
  double theta = 0;   ///< geocentric colatitude, radians (0..pi)
  double phi = 0;     ///< east longitude, radians (-pi..pi)
  double cos_psi = 1; ///< cosine of psi
  double sin_psi = 0; ///< sine of psi
};

/// A geodetic (WGS84) position.
struct Geodetic {
  double latitude = 0;  ///< degrees, -90..90
  double longitude = 0; ///< degrees, -180..180
  double height = 0;    ///< km above the ellipsoid
};

/// Geocentric position of a geodetic point: latitude (degrees, -90..90),
/// longitude (degrees, any value; reduced to -180..180) and height above the
/// WGS84 ellipsoid (km). Non-finite or out-of-range input gives NaN fields,
/// and so does a height at or below the Earth's centre along the vertical
/// (height <= -a sqrt(1 - e^2 sin^2 latitude): -6378.137 km at the equator,
/// -b = -6356.752 km at the poles), so the colatitude is always in 0..pi.
/// Thread-safe.
Geocentric geocentric_from_geodetic(double latitude_deg, double longitude_deg,
                                    double height_km) noexcept;

/// Geodetic (WGS84) position of a geocentric point: radius (km), colatitude
/// and east longitude (radians). Exact to well below a micrometre for
/// heights above -5000 km. The centre of the Earth gives latitude 90, height
/// -b. Non-finite input gives NaN fields. Thread-safe.
Geodetic geodetic_from_geocentric(double rad_km, double theta, double phi) noexcept;

/// Geocentric position (radius, colatitude, longitude and the frame rotation)
/// of a geocentric point; psi follows from its geodetic latitude. Thread-safe.
Geocentric geocentric_frame(double rad_km, double theta, double phi) noexcept;

/// Rotates north and down components from the geocentric into the geodetic
/// frame of `where`: x' = x cos psi + z sin psi, z' = z cos psi - x sin psi;
/// y and f are unchanged. Thread-safe.
Field to_geodetic_frame(const Field &geocentric, const Geocentric &where) noexcept;
Vector to_geodetic_frame(const Vector &geocentric, const Geocentric &where) noexcept;

/// Rotates north and down components from the geodetic into the geocentric
/// frame (the inverse of to_geodetic_frame). Thread-safe.
Field to_geocentric_frame(const Field &geodetic, const Geocentric &where) noexcept;

// ---- Derived elements ------------------------------------------------------

/// The derived elements of a field vector.
struct Elements {
  double h = 0; ///< horizontal intensity sqrt(x*x + y*y), nT
  double f = 0; ///< total intensity sqrt(x*x + y*y + z*z), nT
  double d = 0; ///< declination atan2(y, x), degrees east of north, -180..180
  double i = 0; ///< inclination atan2(z, h), degrees, positive down, -90..90
};

/// Derived elements of the components x (north), y (east), z (down) in nT.
/// NaN components give NaN elements. Thread-safe.
Elements elements(double x, double y, double z) noexcept;
inline Elements elements(const Field &v) noexcept { return elements(v.x, v.y, v.z); }
inline Elements elements(const Vector &v) noexcept { return elements(v.x, v.y, v.z); }

/// Rates of the derived elements of a field (x, y, z in nT) whose components
/// change at dx, dy, dz (nT/yr): dH = (x dx + y dy)/H, dF = (x dx + y dy +
/// z dz)/F, dD = (x dy - y dx)/H^2 and dI = (H dz - z dH)/F^2, the last two
/// converted to degrees/yr. Finite for any H > 0. Where H is exactly 0 the
/// declination has no rate (dD NaN) and dH is the rate at which H grows,
/// sqrt(dx^2 + dy^2). Thread-safe.
SecularVariation element_rates(double x, double y, double z, double dx, double dy,
                               double dz) noexcept;

} // namespace orvik

#include <orvik/navigation.hpp>
// Magnetic coordinates, frames and field lines (orvik::coords).
#include <orvik/coords.hpp>
