// The Model class of the C++ interface: a heap-owned model record, its
// commands, and const, thread-safe evaluation (point and batch).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

#include "batch/engine.hpp"
#include "batch/grid.hpp"
#include "batch/regrouped.hpp"
#include "common/exact_order.hpp"
#include "common/limits.hpp"
#include "common/message.hpp"
#include "field/external.hpp"
#include "field/internal.hpp"
#include "models/data_path.hpp"
#include "models/import.hpp"
#include "models/spline.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "store/check.hpp"
#include "store/control.hpp"
#include "store/loader.hpp"
#include "tmodel.h"

namespace orvik {

static_assert(record_size == sizeof(tmodel));

struct Model::Impl {
  tmodel rec;
  // Control slots right after loading (what set_part switches back to).
  std::array<int, CTRL_NSLOTS> loaded;
  // An imported model: rec is the first interval, more[i] interval i for
  // i >= 1 (more[0] is not used: the import's records are taken over without
  // a copy), `starts` the epochs (days) of all; settle() keeps their control
  // slots and verbose flag equal to rec's.
  std::vector<tmodel> more;
  std::vector<double> starts;
  bool imported = false;
  // An imported model whose time dependence the records cannot hold: the
  // coefficients at every time come from it (rec gives the degrees and
  // control slots), else null.
  std::shared_ptr<const detail::TimeLayer> layer;
  std::string name;
  double valid_from = 0, valid_to = 0; // days, imported models
  // The tables of the regrouped method, built on first use; replaced by
  // settle() (a command may change the degree range).
  std::shared_ptr<detail::regrouped::Cache> regrouped =
      std::make_shared<detail::regrouped::Cache>();
};

namespace {

std::string without_line_break(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
    s.pop_back();
  return s;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// a * b, or std::length_error naming `who` when the product leaves the size_t
// range (a size that would wrap around).
std::size_t checked_product(std::size_t a, std::size_t b, const char *who) {
  if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b)
    throw std::length_error(
        detail::format("%s: %zu x %zu values exceed the size range", who, a, b));
  return a * b;
}

// A model with a time-dependence layer: the record of the batch's time when
// every point has that one finite time (held in `built`), else null (each
// point goes through the point path).
const tmodel *layer_batch_record(const detail::TimeLayer &layer, const tmodel &rec,
                                 const detail::batch::Inputs &in, std::size_t n,
                                 std::unique_ptr<tmodel> &built) {
  if (n == 0) return &rec;
  const double t = in.get(0, 0);
  if (!std::isfinite(t)) return nullptr;
  for (std::size_t i = 1; i < n; ++i)
    if (!(in.get(0, i) == t)) return nullptr;
  built = detail::layer_record(layer, rec, t, false);
  return built.get();
}

// The regrouped method's table of a batch's record: the model's cached one
// (`cached`), or one made for this call when the record was built at the
// batch's time (`built`: its address is not kept) or the model has no cache
// (`cached` gives null); null for the exact method.
template <class Cached>
const detail::regrouped::Table *
regrouped_for(const BatchOptions &opt, const tmodel *rec, const tmodel *built,
              std::unique_ptr<detail::regrouped::Table> &own, Cached cached) {
  if (opt.method != Method::regrouped || !rec) return nullptr;
  if (rec != built)
    if (const detail::regrouped::Table *t = cached(rec)) return t;
  own = detail::regrouped::make_table(*rec); // built at the batch's time, or no cache
  return own.get();
}

} // namespace

// ---- Loading and copying --------------------------------------------------------

Model::Model(const std::string &main, const std::string &sm, const std::string &gsm, bool verbose)
    : impl_(std::make_unique<Impl>()) {
  std::string message;
  const int status =
      detail::load_model(main.c_str(), sm.c_str(), gsm.c_str(), &impl_->rec,
                         static_cast<long>(sizeof(tmodel)), verbose ? 1 : 0, &message);
  if (status != 0) throw Error(status, without_line_break(message));
  settle();
  std::copy(std::begin(impl_->rec.control), std::end(impl_->rec.control), impl_->loaded.begin());
  impl_->starts.assign(1, impl_->rec.ref_day);
  impl_->name = main;
}

Model::Model(const ModelPaths &p, bool verbose) : Model(p.main, p.sm, p.gsm, verbose) {}

Model Model::from_directory(const std::string &dir, bool verbose) {
  return Model(ModelPaths::in_directory(dir), verbose);
}

Model::Model() : impl_(std::make_unique<Impl>()) {}

Model Model::from_record(const void *data, std::size_t size) {
  if (size != sizeof(tmodel))
    throw std::invalid_argument(
        detail::format("model record of %zu bytes, expected %zu", size, sizeof(tmodel)));
  if (data == nullptr) throw std::invalid_argument("model record without data");
  Model m;
  std::memcpy(&m.impl_->rec, data, sizeof(tmodel));
  std::string why;
  if (!detail::check_record(m.impl_->rec, &why)) throw std::invalid_argument(why);
  m.settle();
  // What set_part switches back to: the loaded defaults; Est and Ist, which
  // the loader switches on after taking that snapshot, to 1.
  const tmodel &r = m.impl_->rec;
  std::copy(std::begin(r.default_control), std::end(r.default_control), m.impl_->loaded.begin());
  m.impl_->loaded[CTRL_EST] = 1;
  m.impl_->loaded[CTRL_IST] = 1;
  return m;
}

Model::Model(const Model &other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

Model &Model::operator=(const Model &other) {
  if (this != &other) {
    if (impl_)
      *impl_ = *other.impl_;
    else
      impl_ = std::make_unique<Impl>(*other.impl_);
  }
  return *this;
}

Model::Model(Model &&) noexcept = default;
Model &Model::operator=(Model &&) noexcept = default;
Model::~Model() = default;

// ---- Imported models (SHC, COF) ------------------------------------------------------

namespace {

enum class Want { shc, cof, any };

int import_as(Want want, std::string_view text, const char *name, int max_degree,
              detail::ImportedModel &im, std::string &message) {
  switch (want) {
  case Want::shc:
    return detail::import_shc_text(text, name, max_degree, &im, &message);
  case Want::cof:
    return detail::import_cof_text(text, name, max_degree, &im, &message);
  case Want::any:
    break;
  }
  return detail::import_text(text, name, max_degree, &im, &message);
}

// Reads the file at `path` and imports it as `want` says; throws Error with
// the status and message of the read or the import.
detail::ImportedModel import_path(Want want, const std::string &path, int max_degree) {
  std::string text, message;
  int status = 0;
  if (!detail::read_import_file(path.c_str(), &text, &status, &message))
    throw Error(status, message);
  detail::ImportedModel im;
  status = import_as(want, text, path.c_str(), max_degree, im, message);
  if (status != 0) throw Error(status, message);
  return im;
}

} // namespace

// Takes the records of an import (a detail::ImportedModel).
Model Model::from_import(void *imported) {
  auto &im = *static_cast<detail::ImportedModel *>(imported);
  Model m;
  Impl &impl = *m.impl_;
  impl.rec = im.records.front();
  impl.starts.clear();
  for (const tmodel &r : im.records)
    impl.starts.push_back(r.ref_day);
  if (im.records.size() > 1) impl.more = std::move(im.records);
  impl.layer = im.layer;
  impl.imported = true;
  impl.name = im.name;
  impl.valid_from = day_from_decimal_year(im.valid_from);
  impl.valid_to = day_from_decimal_year(im.valid_to);
  std::copy(std::begin(impl.rec.control), std::end(impl.rec.control), impl.loaded.begin());
  m.settle();
  return m;
}

Model Model::from_shc(const std::string &path, const ImportOptions &opt) {
  detail::ImportedModel im = import_path(Want::shc, path, opt.max_degree);
  return from_import(&im);
}

Model Model::from_cof(const std::string &path, const ImportOptions &opt) {
  detail::ImportedModel im = import_path(Want::cof, path, opt.max_degree);
  return from_import(&im);
}

Model Model::from_text(std::string_view text, const std::string &name, const ImportOptions &opt) {
  detail::ImportedModel im;
  std::string message;
  const int status = import_as(Want::any, text, name.c_str(), opt.max_degree, im, message);
  if (status != 0) throw Error(status, message);
  return from_import(&im);
}

Model Model::load(const std::string &path_or_name, const ImportOptions &opt) {
  const std::string path = resolve_model_path(path_or_name);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    // The rule of the imports: max_degree 0 keeps every degree, 1..120
    // drops the degrees above it.
    if (opt.max_degree < 0 || opt.max_degree > MAX_0_DEG)
      throw Error(detail::kImportFormatStatus,
                  detail::format("%s: max_degree %d outside 0..%d (0 keeps every degree)",
                                 path.c_str(), opt.max_degree, MAX_0_DEG));
    Model m = from_directory(path);
    m.keep_degrees(opt.max_degree);
    return m;
  }
  detail::ImportedModel im = import_path(Want::any, path, opt.max_degree);
  return from_import(&im);
}

Model Model::named(const std::string &name, const ImportOptions &opt) {
  return load(find_model_file(name), opt);
}

MainDipole read_main_dipole(const std::string &path) {
  auto rec = std::make_unique<tmodel>();
  std::string message;
  const int status = detail::load_main_file(path.c_str(), rec.get(), 0, &message);
  if (status != 0) throw Error(status, without_line_break(message));
  MainDipole d;
  d.g10 = rec->g[indx(1, 0)];
  d.g11 = rec->g[indx(1, 1)];
  d.h11 = rec->g[indx(1, -1)];
  d.epoch = decimal_year_from_day(rec->ref_day);
  return d;
}

std::vector<std::string> data_search_path() { return detail::data_search_path(); }

void add_data_directory(const std::string &dir) { detail::add_data_directory(dir); }

std::string resolve_model_path(const std::string &path_or_name) {
  std::error_code ec;
  if (std::filesystem::exists(path_or_name, ec) || path_or_name.find('/') != std::string::npos)
    return path_or_name;
  return find_model_file(path_or_name);
}

std::string find_model_file(const std::string &name) {
  std::string hit = detail::find_data(name);
  if (!hit.empty()) return hit;
  // The names there are, the nearest, then the directories searched.
  const std::vector<std::string> names = detail::model_names();
  std::string listed;
  constexpr std::size_t kMostListed = 40;
  for (std::size_t i = 0; i < names.size() && i < kMostListed; ++i)
    listed += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kMostListed)
    listed += detail::format(" and %zu more", names.size() - kMostListed);
  const std::string near = detail::closest_model_name(name, names);
  std::string dirs;
  for (const std::string &d : detail::data_search_path())
    dirs += (dirs.empty() ? "" : ":") + d;
  throw Error(detail::kImportOpenStatus,
              "no model named '" + name + "'" +
                  (near.empty() ? "" : " (did you mean '" + near + "'?)") +
                  "; the models available by name: " + (listed.empty() ? "none" : listed) +
                  "; a file is taken by its path. Searched: the data search path " +
                  "(ORVIK_DATA_PATH, the added directories, the install and source data " +
                  "directories): " + (dirs.empty() ? std::string("(empty)") : dirs));
}

void Model::settle() noexcept {
  detail::settle_internal_control(impl_->rec);
  // Without memory for a new cache there is none: the batch builds the
  // regrouped tables it needs per call, the point entry takes the exact path.
  try {
    impl_->regrouped = std::make_shared<detail::regrouped::Cache>();
  } catch (...) {
    impl_->regrouped.reset();
  }
  for (tmodel &r : impl_->more) {
    std::copy(std::begin(impl_->rec.control), std::end(impl_->rec.control), r.control);
    std::copy(std::begin(impl_->rec.default_control), std::end(impl_->rec.default_control),
              r.default_control);
    r.verbose = impl_->rec.verbose;
  }
}

// Drops the internal degrees above max_degree (0: none) from a three-file
// model: the static coefficients and the time terms above it become 0, the
// degrees of the record and of its control slots and snapshot become the
// degree kept, and the degree range 1..kept. The summation stops at the same
// degree as with the degree range 1..max_degree, so every field keeps its
// bits.
void Model::keep_degrees(int max_degree) noexcept {
  tmodel &r = impl_->rec;
  if (max_degree <= 0 || max_degree >= r.deg_int) return;
  const int kept = max_degree;
  for (int k = kept * (kept + 2); k < ORVIK_NCOEFF_INT; ++k)
    r.g[k] = 0.0;
  int *const degs[3] = {&r.deg_1st, &r.deg_2nd, &r.deg_3rd};
  double *const rates[3] = {r.gs, r.gss, r.gsss};
  for (int j = 0; j < 3; ++j) {
    if (*degs[j] <= kept) continue;
    *degs[j] = kept;
    for (int k = kept * (kept + 2); k < ORVIK_NCOEFF_SV; ++k)
      rates[j][k] = 0.0;
  }
  r.deg_int = kept;
  const int d[4] = {r.deg_int, r.deg_1st, r.deg_2nd, r.deg_3rd};
  for (int k = 0; k < 4; ++k) {
    r.control[CTRL_DEG_INT + k] = d[k];
    r.default_control[CTRL_DEG_INT + k] = d[k];
    impl_->loaded[static_cast<std::size_t>(CTRL_DEG_INT + k)] = d[k];
  }
  r.control[CTRL_DEG_MIN] = 1;
  r.control[CTRL_DEG_MAX] = kept;
  settle();
}

const void *Model::batch_record(const void *inputs, std::size_t n) const noexcept {
  if (impl_->starts.size() <= 1 || n == 0) return &impl_->rec;
  const auto &in = *static_cast<const detail::batch::Inputs *>(inputs);
  const std::size_t first = detail::interval_of(impl_->starts, in.get(0, 0));
  for (std::size_t i = 1; i < n; ++i)
    if (detail::interval_of(impl_->starts, in.get(0, i)) != first) return nullptr;
  return record_at(in.get(0, 0));
}

const void *Model::regrouped_table(const void *record) const {
  // Null without a cache; throws std::bad_alloc when a new table does not fit.
  if (!impl_->regrouped) return nullptr;
  return &impl_->regrouped->get(*static_cast<const tmodel *>(record));
}

const void *Model::record_at(double fday) const noexcept {
  const std::size_t i = detail::interval_of(impl_->starts, fday);
  return i == 0 ? &impl_->rec : &impl_->more[i];
}

// ---- Commands ---------------------------------------------------------------------

int Model::command(std::string_view action) {
  const std::string text(action);
  const std::string illegal =
      detail::format("Illegal command string %s in orvik_control!", text.c_str());
  const std::string refusal = illegal + " (" + documented_commands() + ")";
  if (!is_documented_command(action)) {
    detail::emitf("%s\n", illegal.c_str()); // as orvik_control reports it
    throw Error(-1, refusal);
  }
  const int result = orvik_control(&impl_->rec, text.c_str());
  settle();
  if (result == -1) throw Error(-1, refusal);
  return result;
}

void Model::set_degree_range(int min, int max) {
  tmodel &m = impl_->rec;
  const std::string action = detail::format("DEGREE %d %d", min, max);
  detail::set_degree_range(m, min, max, action.c_str());
  // An upper bound below 0 counts as 0 (an empty range); a negative degree
  // has no meaning.
  if (m.control[CTRL_DEG_MAX] < 0) m.control[CTRL_DEG_MAX] = 0;
  settle();
}

void Model::reset_degree_range() {
  detail::reset_degree_range(impl_->rec);
  settle();
}

std::pair<int, int> Model::degree_range() const noexcept {
  return {impl_->rec.control[CTRL_DEG_MIN], impl_->rec.control[CTRL_DEG_MAX]};
}

namespace {

// Control slot of a part, or -1 for a value outside the enumeration.
int part_slot(ExternalPart part) noexcept {
  const PartInfo &p = part_info(part);
  return p.part == part ? p.slot : -1;
}

} // namespace

void Model::set_part(ExternalPart part, bool on) {
  const int slot = part_slot(part);
  if (slot < 0) return;
  impl_->rec.control[slot] = on ? impl_->loaded[static_cast<std::size_t>(slot)] : 0;
  settle();
}

bool Model::part_enabled(ExternalPart part) const noexcept {
  const int slot = part_slot(part);
  if (slot < 0) return false;
  return impl_->rec.control[slot] > 0;
}

void Model::set_verbose(bool on) {
  impl_->rec.verbose = on ? 1 : 0;
  settle();
}
bool Model::verbose() const noexcept { return impl_->rec.verbose != 0; }

// ---- Information -----------------------------------------------------------------

int Model::degree() const noexcept { return impl_->rec.deg_int; }
double Model::epoch() const noexcept { return decimal_year_from_day(impl_->rec.ref_day); }
double Model::epoch_day() const noexcept { return impl_->rec.ref_day; }

std::array<int, 15> Model::controls() const noexcept {
  std::array<int, 15> c;
  std::copy(std::begin(impl_->rec.control), std::end(impl_->rec.control), c.begin());
  return c;
}

const void *Model::record_data() const noexcept { return &impl_->rec; }

bool Model::imported() const noexcept { return impl_->imported; }
bool Model::has_external() const noexcept {
  const tmodel &r = impl_->rec;
  return !impl_->imported && (r.deg_sm > 0 || r.deg_gsm > 0 || r.deg_imfby > 0);
}
std::size_t Model::intervals() const noexcept {
  return impl_->starts.empty() ? 1 : impl_->starts.size();
}
std::vector<double> Model::interval_epochs() const {
  return impl_->starts.empty() ? std::vector<double>{impl_->rec.ref_day} : impl_->starts;
}
const std::string &Model::name() const noexcept { return impl_->name; }

std::pair<double, double> Model::valid_time_range() const noexcept {
  if (impl_->imported) return {impl_->valid_from, impl_->valid_to};
  // A model file without its own range: a century either side of its epoch.
  constexpr double half = 100.0 * 365.25;
  return {epoch_day() - half, epoch_day() + half};
}

// ---- Evaluation at one point ---------------------------------------------------------

Field Model::internal(double fday, double rad, double theta, double phi) const noexcept {
  Field r;
  if (!detail::in_domain(fday, rad, theta, phi)) return {kNaN, kNaN, kNaN, kNaN};
  if (impl_->layer) {
    double v[4];
    detail::layer_field(*impl_->layer, impl_->rec, fday, rad, theta, phi, v, nullptr);
    return {v[0], v[1], v[2], v[3]};
  }
  const auto &rec = *static_cast<const tmodel *>(record_at(fday));
  detail::internal_field(rec, fday, rad, theta, phi, r.x, r.y, r.z, r.f);
  return r;
}

Vector Model::external(double fday, double rad, double theta, double phi,
                       const Drivers &d) const noexcept {
  Vector r;
  if (!detail::in_domain(fday, rad, theta, phi)) return {kNaN, kNaN, kNaN};
  if (impl_->imported) return r; // no external part
  detail::external_field(impl_->rec, fday, rad, theta, phi, d.est, d.ist, d.imf_by, r.x, r.y, r.z);
  return r;
}

SecularVariation Model::secular_variation(double fday, double rad, double theta,
                                          double phi) const noexcept {
  if (!detail::in_domain(fday, rad, theta, phi)) return {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  if (impl_->layer) {
    double v[4], d[3];
    detail::layer_field(*impl_->layer, impl_->rec, fday, rad, theta, phi, v, d);
    return element_rates(v[0], v[1], v[2], d[0], d[1], d[2]);
  }
  const auto &rec = *static_cast<const tmodel *>(record_at(fday));
  double x, y, z, f, dx, dy, dz;
  detail::internal_field(rec, fday, rad, theta, phi, x, y, z, f);
  detail::internal_rates(rec, fday, rad, theta, phi, dx, dy, dz);
  return element_rates(x, y, z, dx, dy, dz);
}

Field Model::total(double fday, double rad, double theta, double phi,
                   const Drivers &d) const noexcept {
  Field r = internal(fday, rad, theta, phi);
  const Vector e = external(fday, rad, theta, phi, d);
  r.x += e.x;
  r.y += e.y;
  r.z += e.z;
  r.f = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  return r;
}

Field Model::evaluate(Source source, const Point &p) const noexcept {
  switch (source) {
  case Source::internal:
    return internal(p.fday, p.rad, p.theta, p.phi);
  case Source::external: {
    const Vector e = external(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
    return {e.x, e.y, e.z, std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z)};
  }
  case Source::total:
    break;
  }
  return total(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
}

Field Model::evaluate(Source source, const Point &p, Method method) const noexcept {
  // A model with a time-dependence layer has no record of the point's time to
  // build a table from: it takes the exact path.
  if (method == Method::exact || source == Source::external || impl_->layer)
    return evaluate(source, p);
  if (!detail::in_domain(p.fday, p.rad, p.theta, p.phi)) return {kNaN, kNaN, kNaN, kNaN};
  // A table that cannot be built (no memory) leaves the exact path.
  const detail::regrouped::Table *table = nullptr;
  try {
    table = static_cast<const detail::regrouped::Table *>(regrouped_table(record_at(p.fday)));
  } catch (...) {
  }
  if (!table) return evaluate(source, p);
  Field r;
  detail::regrouped::point(*table, p.fday, p.rad, p.theta, p.phi, r.x, r.y, r.z, r.f);
  if (source == Source::total) {
    const Vector e = external(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
    r.x += e.x;
    r.y += e.y;
    r.z += e.z;
    r.f = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  }
  return r;
}

// ---- Batch evaluation ----------------------------------------------------------------

std::size_t PointSpans::size() const noexcept {
  std::size_t n = 0;
  for (const auto *s : {&fday, &rad, &theta, &phi, &est, &ist, &imf_by})
    n = std::max(n, s->size());
  return n;
}

void PointSpans::check(const char *who) const {
  const std::size_t n = size();
  for (const auto *s : {&fday, &rad, &theta, &phi})
    if (!scalar_or_per_point(s->size(), n))
      throw std::invalid_argument(std::string(who) +
                                  ": time and position spans must have one element or as many as "
                                  "the largest input span");
  for (const auto *s : {&est, &ist, &imf_by})
    if (!s->empty() && !scalar_or_per_point(s->size(), n))
      throw std::invalid_argument(std::string(who) +
                                  ": driver spans must be empty or have one element or as many "
                                  "as the largest input span");
}

namespace {

void point_path(const void *ctx, int kind, const double *in, double *out) {
  const Source source = kind == detail::batch::kInternal   ? Source::internal
                        : kind == detail::batch::kExternal ? Source::external
                                                           : Source::total;
  const Field r = static_cast<const Model *>(ctx)->evaluate(
      source, Point{in[0], in[1], in[2], in[3], in[4], in[5], in[6]});
  out[0] = r.x;
  out[1] = r.y;
  out[2] = r.z;
  out[3] = r.f;
}

// Whole blocks of points per thread chunk, so the lanes are full except at
// the end of the batch.
// rec: the record every point's internal field comes from; null when the
// points of an imported model fall into different intervals, then each point
// goes through the point path (which picks its interval).
// rg: the regrouped table of rec (Method::regrouped), else null.
void evaluate_batch(const Model &model, const tmodel *rec, Source source,
                    const detail::batch::Inputs &in, const detail::batch::Outputs &out,
                    std::size_t n, const BatchOptions &opt,
                    const detail::regrouped::Table *rg = nullptr) {
  using namespace detail::batch;
  if (!rec) {
    const int kind = source == Source::internal   ? kInternal
                     : source == Source::external ? kExternal
                                                  : kTotal;
    parallel_for(n, opt.threads, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) {
        double pin[7], pout[4];
        for (int k = 0; k < 7; ++k)
          pin[k] = in.get(k, i);
        if (opt.method == Method::regrouped) {
          const Field r = model.evaluate(
              source, Point{pin[0], pin[1], pin[2], pin[3], pin[4], pin[5], pin[6]}, opt.method);
          pout[0] = r.x, pout[1] = r.y, pout[2] = r.z, pout[3] = r.f;
        } else {
          point_path(&model, kind, pin, pout);
        }
        out.x[i * out.stride] = pout[0];
        out.y[i * out.stride] = pout[1];
        out.z[i * out.stride] = pout[2];
        if (out.f) out.f[i * out.stride] = pout[3];
      }
    });
    return;
  }
  Engine eng;
  eng.rec = rec;
  eng.point = point_path;
  eng.ctx = &model;
  eng.width = static_cast<int>(opt.lanes);
  eng.external = !model.imported(); // an imported model has no external part
  eng.rg = opt.method == Method::regrouped ? rg : nullptr;
  const int kind = source == Source::internal   ? kInternal
                   : source == Source::external ? kExternal
                                                : kTotal;
  const std::size_t nblocks = (n + kBlock - 1) / kBlock;
  parallel_for(nblocks, opt.threads, [&](std::size_t b, std::size_t e) {
    evaluate_range(eng, kind, in, out, b * kBlock, std::min(n, e * kBlock));
  });
}

// The regrouped method on an imported model whose batch spans several
// intervals: the points of each interval are gathered and evaluated as a
// batch of that interval's record, points with a time that is not finite go
// through the point entry. The kernels' result at a point depends on that
// point alone, so this gives the bits of the point entry, much faster.
// record_at(t): the model's record of time t; table_of(record): its table.
template <class RecordAt, class TableOf>
void evaluate_by_interval(const Model &model, Source source, const detail::batch::Inputs &in,
                          const detail::batch::Outputs &out, std::size_t n, const BatchOptions &opt,
                          const std::vector<double> &starts, RecordAt record_at, TableOf table_of) {
  std::vector<std::vector<std::size_t>> members(starts.size());
  std::vector<std::size_t> alone;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = in.get(0, i);
    if (std::isfinite(t))
      members[detail::interval_of(starts, t)].push_back(i);
    else
      alone.push_back(i);
  }
  std::vector<double> g[7], r[4];
  for (const auto &idx : members) {
    if (idx.empty()) continue;
    const std::size_t m = idx.size();
    detail::batch::Inputs gin;
    for (int k = 0; k < 7; ++k) {
      if (!in.v[k]) continue;
      g[k].resize(m);
      for (std::size_t q = 0; q < m; ++q)
        g[k][q] = in.get(k, idx[q]);
      gin.v[k] = g[k].data();
      gin.stride[k] = 1;
    }
    for (auto &v : r)
      v.resize(m);
    const detail::batch::Outputs gout{r[0].data(), r[1].data(), r[2].data(),
                                      out.f ? r[3].data() : nullptr, 1};
    const auto *rec = static_cast<const tmodel *>(record_at(in.get(0, idx[0])));
    const detail::regrouped::Table *table = table_of(rec);
    std::unique_ptr<detail::regrouped::Table> own;
    if (!table) { // no cache
      own = detail::regrouped::make_table(*rec);
      table = own.get();
    }
    evaluate_batch(model, rec, source, gin, gout, m, opt, table);
    for (std::size_t q = 0; q < m; ++q) {
      const std::size_t i = idx[q] * out.stride;
      out.x[i] = r[0][q];
      out.y[i] = r[1][q];
      out.z[i] = r[2][q];
      if (out.f) out.f[i] = r[3][q];
    }
  }
  for (const std::size_t i : alone) {
    const Field f = model.evaluate(source,
                                   Point{in.get(0, i), in.get(1, i), in.get(2, i), in.get(3, i),
                                         in.get(4, i), in.get(5, i), in.get(6, i)},
                                   opt.method);
    out.x[i * out.stride] = f.x;
    out.y[i * out.stride] = f.y;
    out.z[i * out.stride] = f.z;
    if (out.f) out.f[i * out.stride] = f.f;
  }
}

} // namespace

void Model::evaluate(Source source, const PointSpans &in, const FieldSpans &out,
                     const BatchOptions &opt) const {
  const std::size_t n = in.size();
  if (n == 0 && out.x.empty() && out.y.empty() && out.z.empty() && out.f.empty()) return;
  in.check("orvik::Model::evaluate");
  if (out.x.size() != n || out.y.size() != n || out.z.size() != n ||
      (!out.f.empty() && out.f.size() != n))
    throw std::invalid_argument(
        "orvik::Model::evaluate: output spans must have as many elements as the points");
  detail::batch::Inputs bin;
  const std::span<const double> all[] = {in.fday, in.rad, in.theta, in.phi,
                                         in.est,  in.ist, in.imf_by};
  for (int k = 0; k < 7; ++k) {
    bin.v[k] = all[k].empty() ? nullptr : all[k].data();
    bin.stride[k] = all[k].size() == 1 ? 0 : 1;
  }
  detail::batch::Outputs bout;
  bout.x = out.x.data();
  bout.y = out.y.data();
  bout.z = out.z.data();
  bout.f = out.f.empty() ? nullptr : out.f.data();
  evaluate_inputs(source, &bin, &bout, n, opt);
}

void Model::evaluate_inputs(Source source, const void *inputs, const void *outputs, std::size_t n,
                            const BatchOptions &opt) const {
  const auto &bin = *static_cast<const detail::batch::Inputs *>(inputs);
  const auto &bout = *static_cast<const detail::batch::Outputs *>(outputs);
  auto table = [this](const tmodel *r) {
    return static_cast<const detail::regrouped::Table *>(regrouped_table(r));
  };
  std::unique_ptr<tmodel> built;
  const tmodel *rec = impl_->layer ? layer_batch_record(*impl_->layer, impl_->rec, bin, n, built)
                                   : static_cast<const tmodel *>(batch_record(&bin, n));
  if (!rec && opt.method == Method::regrouped && source != Source::external && !impl_->layer &&
      impl_->starts.size() > 1) {
    evaluate_by_interval(
        *this, source, bin, bout, n, opt, impl_->starts, [this](double t) { return record_at(t); },
        table);
    return;
  }
  std::unique_ptr<detail::regrouped::Table> own;
  evaluate_batch(*this, rec, source, bin, bout, n, opt,
                 regrouped_for(opt, rec, built.get(), own, table));
}

void Model::evaluate(Source source, std::span<const Point> in, std::span<Field> out,
                     const BatchOptions &opt) const {
  if (in.size() != out.size())
    throw std::invalid_argument("orvik::Model::evaluate: output span must have as many elements "
                                "as the input span");
  static_assert(sizeof(Point) == 7 * sizeof(double) && sizeof(Field) == 4 * sizeof(double));
  if (in.empty()) return;
  detail::batch::Inputs bin;
  const double *first[] = {&in[0].fday, &in[0].rad, &in[0].theta, &in[0].phi,
                           &in[0].est,  &in[0].ist, &in[0].imf_by};
  for (int k = 0; k < 7; ++k) {
    bin.v[k] = first[k];
    bin.stride[k] = 7;
  }
  detail::batch::Outputs bout;
  bout.x = &out[0].x;
  bout.y = &out[0].y;
  bout.z = &out[0].z;
  bout.f = &out[0].f;
  bout.stride = 4;
  evaluate_inputs(source, &bin, &bout, in.size(), opt);
}

// ---- Grids and time series --------------------------------------------------------

GridField Model::grid(Source source, const Grid &g, const GridOptions &opt) const {
  using namespace detail::batch;
  GridField r;
  r.nlat = g.latitudes.size();
  r.nlon = g.longitudes.size();
  r.nlev = g.levels.size();
  const std::size_t n = checked_product(checked_product(r.nlat, r.nlon, "orvik::Model::grid"),
                                        r.nlev, "orvik::Model::grid");
  if (n > r.x.max_size())
    throw std::length_error(detail::format(
        "orvik::Model::grid: %zu x %zu x %zu points exceed the largest array (%zu values)", r.nlat,
        r.nlon, r.nlev, r.x.max_size()));
  r.x.assign(n, 0.0);
  r.y.assign(n, 0.0);
  r.z.assign(n, 0.0);
  r.f.assign(n, 0.0);
  if (n == 0) return r;
  constexpr double deg = 3.14159265358979323846 / 180.0;
  // Circles (latitude, level) and longitudes as the point evaluation forms them.
  const std::size_t nc = r.nlat * r.nlev;
  std::vector<Geocentric> where(nc);
  std::vector<double> rad(nc), theta(nc), phi(r.nlon);
  for (std::size_t i = 0; i < r.nlat; ++i)
    for (std::size_t k = 0; k < r.nlev; ++k) {
      Geocentric &w = where[i * r.nlev + k];
      if (g.geodetic) {
        w = geocentric_from_geodetic(g.latitudes[i], 0.0, g.levels[k]);
      } else {
        w.rad = g.levels[k];
        w.theta = (90.0 - g.latitudes[i]) * deg;
      }
      rad[i * r.nlev + k] = w.rad;
      theta[i * r.nlev + k] = w.theta;
    }
  for (std::size_t j = 0; j < r.nlon; ++j)
    phi[j] = g.geodetic ? geocentric_from_geodetic(0.0, g.longitudes[j], 0.0).phi
                        : std::remainder(g.longitudes[j], 360.0) * deg;
  const double drivers[3] = {g.drivers.est, g.drivers.ist, g.drivers.imf_by};
  GridPlan plan;
  // The record of the grid's time (an imported model: its interval's; with a
  // time-dependence layer: the coefficients at that time).
  std::unique_ptr<tmodel> built;
  if (impl_->layer) // (a time that is not finite gives NaN where coefficients change)
    built = detail::layer_record(*impl_->layer, impl_->rec, g.fday, false);
  const tmodel &grid_rec = built ? *built : *static_cast<const tmodel *>(record_at(g.fday));
  prepare_grid(grid_rec, g.fday, drivers, phi.data(), r.nlon, plan);
  Engine eng;
  eng.rec = &grid_rec;
  eng.point = point_path;
  eng.ctx = this;
  eng.width = static_cast<int>(opt.lanes);
  eng.external = !imported(); // an imported model has no external part
  const int kind = source == Source::internal   ? kInternal
                   : source == Source::external ? kExternal
                                                : kTotal;
  const int method = opt.method == GridMethod::exact ? kGridExact : kGridRegrouped;
  Outputs out;
  out.x = r.x.data();
  out.y = r.y.data();
  out.z = r.z.data();
  out.f = r.f.data();
  parallel_for(nc, opt.threads, [&](std::size_t b, std::size_t e) {
    grid_circles(eng, kind, method, plan, rad.data(), theta.data(), r.nlev, b, e, out);
    if (!g.geodetic) return;
    for (std::size_t c = b; c < e; ++c)
      for (std::size_t j = 0; j < r.nlon; ++j) {
        const std::size_t o = r.index(c / r.nlev, j, c % r.nlev);
        const Field v = to_geodetic_frame(Field{r.x[o], r.y[o], r.z[o], r.f[o]}, where[c]);
        r.x[o] = v.x;
        r.y[o] = v.y;
        r.z[o] = v.z;
        r.f[o] = v.f;
      }
  });
  return r;
}

void Model::series(Source source, std::span<const Point> points, std::span<const double> times,
                   std::span<Field> out, const BatchOptions &opt) const {
  if (out.size() != checked_product(points.size(), times.size(), "orvik::Model::series"))
    throw std::invalid_argument("orvik::Model::series: output span must have points.size() * "
                                "times.size() elements");
  if (out.empty()) return;
  static_assert(sizeof(Point) == 7 * sizeof(double) && sizeof(Field) == 4 * sizeof(double));
  // Point p at every time: its position and drivers shared by the lanes.
  const std::size_t nt = times.size();
  detail::batch::Inputs bin;
  bin.v[0] = times.data();
  bin.stride[0] = 1;
  detail::batch::Outputs bout;
  bout.stride = 4;
  for (std::size_t p = 0; p < points.size(); ++p) {
    const double *first[] = {&points[p].rad, &points[p].theta, &points[p].phi,
                             &points[p].est, &points[p].ist,   &points[p].imf_by};
    for (int k = 1; k < 7; ++k) {
      bin.v[k] = first[k - 1];
      bin.stride[k] = 0;
    }
    bout.x = &out[p * nt].x;
    bout.y = &out[p * nt].y;
    bout.z = &out[p * nt].z;
    bout.f = &out[p * nt].f;
    evaluate_inputs(source, &bin, &bout, nt, opt);
  }
}

} // namespace orvik
