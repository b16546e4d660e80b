// Bodies of the fuzz targets, shared by the libFuzzer entry points in fuzz/
// and by the regression test that replays every input a fuzzer ever found
// (tests/fuzz_regression_test.cpp).
//
// Each body takes one input and returns an empty string when every property
// held, or a description of the first property that failed. Memory errors
// are left to the sanitizers. Nothing here prints: the library's messages go
// to a no-op sink (silence_library()).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/message.hpp"
#include "field/external.hpp"
#include "field/internal.hpp"
#include "modelgen/model_text.hpp"
#include "modelgen/synthetic_model.hpp"
#include "models/import.hpp"
#include "models/spline.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"
#include "rotation/readers.hpp"
#include "store/check.hpp"
#include "store/loader.hpp"

namespace orvik::fuzz {

inline void quiet_sink(const char *, void *) {}
inline void silence_library() { orvik_set_message_sink(quiet_sink, nullptr); }

// ---- Fixed inputs -----------------------------------------------------------

// Small rotation files (full external degree, one daily and one annual
// harmonic) that load quickly; the targets that fuzz the main file use them.
inline const std::string &small_sm_text() {
  static const std::string t = modelgen::sm_file_text(3, 1, [](int n, int ms, int mg, int md) {
    return modelgen::synthetic_rotation(11, n, ms, mg, md, 0);
  });
  return t;
}
inline const std::string &small_gsm_text() {
  static const std::string t =
      modelgen::gsm_file_text(3, 1, 1, [](int n, int ms, int mg, int md, int ma) {
        return modelgen::synthetic_rotation(12, n, ms, mg, md, ma);
      });
  return t;
}

// The smallest rotation files that hold external degree 3 (no harmonics),
// for the main-file target, whose cost is mostly the load.
inline const std::string &tiny_sm_text() {
  static const std::string t = modelgen::sm_file_text(3, 0, modelgen::sm_identity);
  return t;
}
inline const std::string &tiny_gsm_text() {
  static const std::string t = modelgen::gsm_file_text(3, 0, 0, modelgen::gsm_identity);
  return t;
}

// A small main file with every section, for the targets that fuzz a rotation
// file or the commands.
inline std::string full_main_text(int deg_int, int deg_sv) {
  modelgen::SyntheticOptions o;
  o.seed = 5;
  o.deg_int = deg_int;
  o.deg_sv = deg_sv;
  return modelgen::main_file_text(modelgen::synthetic_main_spec(o));
}
inline const std::string &small_main_text() {
  static const std::string t = full_main_text(6, 3);
  return t;
}
// The same with SM and GSM external degree `deg_ext` (1..3), so that it fits
// a rotation file of that degree.
inline const std::string &small_main_text_ext(int deg_ext) {
  static const std::string t[3] = {[] {
                                     modelgen::SyntheticOptions o;
                                     o.seed = 5;
                                     o.deg_int = 6;
                                     o.deg_sv = 3;
                                     modelgen::MainContent s = modelgen::synthetic_main_spec(o);
                                     s.sm_deg = s.gsm_deg = 1;
                                     return modelgen::main_file_text(s);
                                   }(),
                                   [] {
                                     modelgen::SyntheticOptions o;
                                     o.seed = 5;
                                     o.deg_int = 6;
                                     o.deg_sv = 3;
                                     modelgen::MainContent s = modelgen::synthetic_main_spec(o);
                                     s.sm_deg = s.gsm_deg = 2;
                                     return modelgen::main_file_text(s);
                                   }(),
                                   small_main_text()};
  return t[deg_ext >= 1 && deg_ext <= 3 ? deg_ext - 1 : 2];
}
// A main file with nothing but the internal section.
inline const std::string &intern_only_main_text() {
  static const std::string t = [] {
    modelgen::MainContent s;
    s.epoch.reset();
    s.deg_int = 2;
    s.deg_1st = 1;
    return modelgen::main_file_text(s);
  }();
  return t;
}

inline std::unique_ptr<tmodel> new_record() { return std::make_unique<tmodel>(); }

// A record loaded from texts; null when the load fails (a fault of the fixed
// inputs, reported by the caller).
inline std::unique_ptr<tmodel> load_or_null(const std::string &main, const std::string &sm,
                                            const std::string &gsm) {
  auto m = new_record();
  std::string msg;
  if (detail::load_model_from_text(main, sm, gsm, m.get(), 0, &msg) != 0) return nullptr;
  return m;
}

// ---- Properties -------------------------------------------------------------

inline bool same_value(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string describe(const char *what, double a, double b) {
  return detail::format("%s: %.17g differs from %.17g", what, a, b);
}

struct Point {
  double fday, rad, theta, phi, est, ist, imf_by;
};
inline constexpr Point kPoint{3000.25, 6771.2, 1.0, 2.0, -20.0, 5.0, 3.0};

// One internal and one external evaluation of an accepted record, through
// the C entries and through both implementations, which must give the same
// bits. The internal entry may lower control slot 0 of the record.
inline std::string evaluate(tmodel *rec, const Point &p = kPoint) {
  double x, y, z, f, ex, ey, ez;
  orvik_internal_field_mp(rec, p.fday, p.rad, p.theta, p.phi, &x, &y, &z, &f);
  orvik_external_field_mp(rec, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, &ex, &ey,
                          &ez);

  // The const cores work on the settled record.
  detail::settle_internal_control(*rec);
  double fx, fy, fz, ff, lx, ly, lz, lf;
  detail::internal_field(*rec, p.fday, p.rad, p.theta, p.phi, fx, fy, fz, ff);
  detail::internal_field_literal(*rec, p.fday, p.rad, p.theta, p.phi, lx, ly, lz, lf);
  if (!same_value(fx, lx)) return describe("internal x fast vs literal", fx, lx);
  if (!same_value(fy, ly)) return describe("internal y fast vs literal", fy, ly);
  if (!same_value(fz, lz)) return describe("internal z fast vs literal", fz, lz);
  if (!same_value(ff, lf)) return describe("internal f fast vs literal", ff, lf);
  if (!same_value(x, fx)) return describe("internal x C entry vs fast", x, fx);

  double gx, gy, gz, kx, ky, kz;
  detail::external_field(*rec, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, gx, gy, gz);
  detail::external_field_literal(*rec, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, kx,
                                 ky, kz);
  if (!same_value(gx, kx)) return describe("external x fast vs literal", gx, kx);
  if (!same_value(gy, ky)) return describe("external y fast vs literal", gy, ky);
  if (!same_value(gz, kz)) return describe("external z fast vs literal", gz, kz);
  if (!same_value(ex, gx)) return describe("external x C entry vs fast", ex, gx);
  return std::string();
}

// A record that a load produced must pass the validation the plug-ins use,
// and must evaluate.
inline std::string loaded_record_sound(tmodel *rec) {
  std::string why;
  if (!detail::check_record(*rec, &why)) return "check_record rejects a loaded record: " + why;
  return evaluate(rec);
}

// After a failed load the record is cleared apart from `verbose`.
inline std::string cleared_after_failure(const tmodel &rec, int verbose) {
  static const tmodel *zero = [] {
    auto *z = new tmodel;
    std::memset(static_cast<void *>(z), 0, sizeof(tmodel));
    return z;
  }();
  if (rec.verbose != verbose) return "verbose not kept after a failed load";
  const auto *b = reinterpret_cast<const unsigned char *>(&rec);
  const auto *zb = reinterpret_cast<const unsigned char *>(zero);
  const size_t vb = offsetof(tmodel, verbose), ve = vb + sizeof(int);
  if (std::memcmp(b, zb, vb) != 0 || std::memcmp(b + ve, zb + ve, sizeof(tmodel) - ve) != 0)
    return "the record is not cleared after a failed load";
  return std::string();
}

inline std::string_view as_text(const uint8_t *data, size_t size) {
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

// ---- Target 1: the main model file ------------------------------------------

inline std::string main_reader(const uint8_t *data, size_t size) {
  static tmodel *rec = new tmodel;
  const int verbose = (size % 4 == 0) ? 1 : 0;
  std::string msg;
  const int st = detail::load_model_from_text(as_text(data, size), tiny_sm_text(), tiny_gsm_text(),
                                              rec, verbose, &msg);
  if (st != 0) {
    if (st != 32 && st != 33 && st != 34 && st != 35 && st != 36 && st != 39)
      return detail::format("unexpected load status %d: %s", st, msg.c_str());
    if (msg.empty()) return detail::format("load status %d without a message", st);
    return cleared_after_failure(*rec, verbose);
  }
  if (rec->control[CTRL_DEG_MIN] != 1 || rec->control[CTRL_DEG_MAX] != rec->deg_int ||
      rec->control[CTRL_DEG_INT] != rec->deg_int)
    return "loaded control slots 0, 13, 14 do not match deg_int";
  return loaded_record_sound(rec);
}

// ---- Targets 2 and 3: the rotation files --------------------------------------

inline std::string rotation_reader(const uint8_t *data, size_t size, bool gsm) {
  static tmodel *rec = new tmodel;
  // Exactly the capacity the loader passes, on the heap, so that any write
  // past it is an overflow the address sanitizer sees.
  static std::vector<double> table_sm(ORVIK_SM2GEO_NCOEFF), table_gsm(ORVIK_GSM2GEO_NCOEFF);
  const std::string_view text = as_text(data, size);
  std::string msg;
  int de = -7, dd = -7, da = -7, nc = -7, st;
  if (gsm) {
    st = detail::read_gsm2geo(text, "gsm", &de, &dd, &da, ORVIK_GSM2GEO_NCOEFF, table_gsm.data(),
                              &nc, &msg);
  } else {
    da = 0;
    st = detail::read_sm2geo(text, "sm", &de, &dd, ORVIK_SM2GEO_NCOEFF, table_sm.data(), &nc, &msg);
  }
  const int base = gsm ? 11 : 21;
  if (st != 0 && st != base + 1 && st != base + 2)
    return detail::format("unexpected reader status %d", st);
  if (st != 0 && msg.empty()) return detail::format("reader status %d without a message", st);
  if (st == 0) {
    if (de < 1 || de > detail::kMaxRotDegExt || dd < 0 || dd > detail::kMaxRotHarm || da < 0 ||
        da > detail::kMaxRotHarm)
      return detail::format("reader accepts header %d %d %d", de, dd, da);
    const int ne = de * (de + 2);
    const int want = ne * ne * (2 * dd + 1) * (2 * da + 1);
    if (nc != want) return detail::format("reader returns ncoeff %d, header asks %d", nc, want);
  }
  // The same text through the whole load, with a main file whose external
  // degrees fit the table: same status, and a sound record.
  std::string lmsg;
  const std::string &main = small_main_text_ext(st == 0 ? de : 3);
  const int lst = gsm ? detail::load_model_from_text(main, small_sm_text(), text, rec, 0, &lmsg)
                      : detail::load_model_from_text(main, text, small_gsm_text(), rec, 0, &lmsg);
  if (lst != st) return detail::format("reader status %d but load status %d", st, lst);
  if (lst != 0) return cleared_after_failure(*rec, 0);
  if (gsm ? (rec->gsm2geo_deg_ext != de || rec->gsm2geo_deg_day != dd ||
             rec->gsm2geo_deg_ann != da || rec->gsm2geo_ncoeff != nc)
          : (rec->sm2geo_deg_ext != de || rec->sm2geo_deg_day != dd || rec->sm2geo_ncoeff != nc))
    return "loaded rotation header differs from the reader's";
  return loaded_record_sound(rec);
}

inline std::string sm_reader(const uint8_t *data, size_t size) {
  return rotation_reader(data, size, false);
}
inline std::string gsm_reader(const uint8_t *data, size_t size) {
  return rotation_reader(data, size, true);
}

// ---- Target 4: control commands -------------------------------------------------

// The models the commands run on: one with every section, one with only the
// internal section.
inline const tmodel *command_model(int which) {
  static const tmodel *full =
      load_or_null(small_main_text(), small_sm_text(), small_gsm_text()).release();
  static const tmodel *bare =
      load_or_null(intern_only_main_text(), small_sm_text(), small_gsm_text()).release();
  return which == 0 ? full : bare;
}

// True when the two records agree outside `control` and `verbose`.
inline bool same_outside_controls(const tmodel &a, const tmodel &b) {
  const auto *pa = reinterpret_cast<const unsigned char *>(&a);
  const auto *pb = reinterpret_cast<const unsigned char *>(&b);
  const size_t c_end = offsetof(tmodel, control) + sizeof(a.control);
  const size_t d_end = offsetof(tmodel, default_control) + sizeof(a.default_control);
  const size_t v_beg = offsetof(tmodel, verbose), v_end = v_beg + sizeof(int);
  return std::memcmp(pa + c_end, pb + c_end, d_end - c_end) == 0 &&
         std::memcmp(pa + v_end, pb + v_end, sizeof(tmodel) - v_end) == 0 && v_beg == d_end;
}

// The input is a sequence of commands, one per line (at most 64 are run).
inline std::string commands(const uint8_t *data, size_t size) {
  static tmodel *rec = new tmodel;
  const std::string_view text = as_text(data, size);
  std::vector<std::string> cmds;
  for (size_t pos = 0; pos <= text.size() && cmds.size() < 64;) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    cmds.emplace_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  for (int which = 0; which < 2; ++which) {
    const tmodel *model = command_model(which);
    if (!model) return "the fixed command model does not load";
    std::memcpy(static_cast<void *>(rec), model, sizeof(tmodel));
    for (const std::string &c : cmds) {
      tcontrol control;
      std::memcpy(control, rec->control, sizeof control);
      const int verbose = rec->verbose;
      const int r = orvik_control(rec, c.c_str());
      if (r == -1 &&
          (verbose != rec->verbose || std::memcmp(control, rec->control, sizeof control) != 0))
        return "an illegal command changed the record: " + c;
    }
    if (!same_outside_controls(*model, *rec))
      return "a command changed more than control and verbose";
    std::string why;
    if (!detail::check_record(*rec, &why)) return "check_record rejects a commanded record: " + why;
    std::string e = evaluate(rec);
    if (!e.empty()) return e;
  }
  return std::string();
}

// ---- Target 5: a record with arbitrary bytes ---------------------------------------

// The record the byte patches start from: every section, full-size rotation
// tables.
inline const tmodel *record_base() {
  static const tmodel *base = load_or_null(full_main_text(13, 8), modelgen::synthetic_sm_text(3),
                                           modelgen::synthetic_gsm_text(3))
                                  .release();
  return base;
}

// Input layout: the first bytes replace the head of the record (control
// slots, defaults, verbose, degrees, ref_day); the next 28 bytes replace the
// seven rotation header integers; the rest is a list of patches, each a
// 4-byte little-endian offset (taken modulo the record size), a length byte
// and that many bytes.
inline constexpr size_t kRecordHead = offsetof(tmodel, imfby);

inline void apply_record_input(tmodel *rec, const uint8_t *data, size_t size) {
  auto *bytes = reinterpret_cast<unsigned char *>(rec);
  size_t k = std::min(size, kRecordHead);
  std::memcpy(bytes, data, k);
  const size_t rot_fields[7] = {
      offsetof(tmodel, sm2geo_deg_ext),  offsetof(tmodel, sm2geo_deg_day),
      offsetof(tmodel, sm2geo_ncoeff),   offsetof(tmodel, gsm2geo_deg_ext),
      offsetof(tmodel, gsm2geo_deg_day), offsetof(tmodel, gsm2geo_deg_ann),
      offsetof(tmodel, gsm2geo_ncoeff)};
  for (size_t f = 0; f < 7 && k + 4 <= size; ++f, k += 4)
    std::memcpy(bytes + rot_fields[f], data + k, 4);
  while (k + 5 <= size) {
    uint32_t off;
    std::memcpy(&off, data + k, 4);
    size_t len = data[k + 4];
    k += 5;
    const size_t at = off % sizeof(tmodel);
    len = std::min({len, size - k, sizeof(tmodel) - at});
    std::memcpy(bytes + at, data + k, len);
    k += len;
  }
}

inline std::string record_bytes(const uint8_t *data, size_t size) {
  static tmodel *rec = new tmodel;
  const tmodel *base = record_base();
  if (!base) return "the fixed base record does not load";
  std::memcpy(static_cast<void *>(rec), base, sizeof(tmodel));
  apply_record_input(rec, data, size);
  std::string why;
  if (!detail::check_record(*rec, &why)) {
    if (why.empty()) return "check_record rejects without a reason";
    return std::string();
  }
  std::string e = evaluate(rec);
  if (!e.empty()) return e;
  // The poles and the centre are evaluated too.
  e = evaluate(rec, Point{-500.0, 6371.2, 0.0, 0.0, 9999.0, 0.0, -2.0});
  if (!e.empty()) return e;
  return evaluate(rec, Point{0.0, 1e-300, M_PI, -7.0, 10.0, -10.0, 0.0});
}

// ---- Target 6: SHC and COF model files ----------------------------------------------

// The input is a model file; its size picks the degree limit asked for. A
// failed import names its place and leaves nothing; an accepted one gives
// records in time order with degrees the record holds, and each evaluates
// (fast path and literal algorithm, same bits; finite rates).
inline std::string model_import(const uint8_t *data, size_t size) {
  const int limits[4] = {0, 120, 3, 1};
  const int max_degree = limits[size % 4];
  detail::ImportedModel im;
  std::string msg;
  const int st = detail::import_text(as_text(data, size), "fuzz", max_degree, &im, &msg);
  if (st != 0) {
    if (st != detail::kImportFormatStatus) return detail::format("unexpected import status %d", st);
    if (msg.rfind("fuzz", 0) != 0) return "import failure without the file name: " + msg;
    if (!im.records.empty()) return "a failed import kept records";
    return std::string();
  }
  if (im.records.empty()) return "an accepted import without records";
  if (!(im.valid_from <= im.valid_to)) return "valid range reversed";
  for (size_t i = 0; i < im.records.size(); ++i) {
    const tmodel &r = im.records[i];
    if (r.deg_int < 1 || r.deg_int > MAX_0_DEG || r.deg_1st < 0 || r.deg_1st > MAX_V_DEG ||
        r.deg_2nd != 0 || r.deg_3rd != 0)
      return detail::format("record %zu degrees %d %d %d %d", i, r.deg_int, r.deg_1st, r.deg_2nd,
                            r.deg_3rd);
    if (max_degree > 0 && r.deg_int > max_degree) return "degree above the limit asked for";
    if (r.control[CTRL_DEG_MIN] != 1 || r.control[CTRL_DEG_MAX] != r.deg_int ||
        r.control[CTRL_DEG_INT] != r.deg_int)
      return "record control slots 0, 13, 14 do not match deg_int";
    if (!std::isfinite(r.ref_day) || (i > 0 && !(r.ref_day > im.records[i - 1].ref_day)))
      return "record epochs not finite and increasing";
    std::string why;
    if (!detail::check_record(r, &why)) return "imported record fails the record check: " + why;
    const double fday = r.ref_day + 400.0;
    double fx, fy, fz, ff, lx, ly, lz, lf, dx, dy, dz;
    detail::internal_field(r, fday, 6371.2, 1.1, -2.0, fx, fy, fz, ff);
    detail::internal_field_literal(r, fday, 6371.2, 1.1, -2.0, lx, ly, lz, lf);
    if (!same_value(fx, lx) || !same_value(fy, ly) || !same_value(fz, lz))
      return "imported record: fast and literal differ";
    detail::internal_rates(r, fday, 7000.0, 0.0, 3.0, dx, dy, dz);
    if (std::isfinite(fx) && std::isfinite(fz) && !(std::isfinite(dx) && std::isfinite(dz)))
      return "finite field but non-finite rates";
  }
  if (!im.layer) return std::string();
  // A spline model: one record; at any time (inside, far outside, NaN) the
  // record of that time passes the record check and gives the point path's
  // bits.
  if (im.records.size() != 1) return "a spline model with more than one record";
  const tmodel &base = im.records[0];
  for (double fday : {base.ref_day, base.ref_day + 400.0, base.ref_day - 4e5,
                      std::numeric_limits<double>::quiet_NaN()}) {
    double v[4], d[3];
    detail::layer_field(*im.layer, base, fday, 6371.2, 1.1, -2.0, v, d);
    if (!std::isfinite(fday)) continue;
    const auto rec = detail::layer_record(*im.layer, base, fday, false);
    std::string why;
    if (!detail::check_record(*rec, &why)) return "spline record fails the record check: " + why;
    double x, y, z, f;
    detail::internal_field(*rec, fday, 6371.2, 1.1, -2.0, x, y, z, f);
    if (!same_value(x, v[0]) || !same_value(y, v[1]) || !same_value(z, v[2]))
      return "spline model: the record of a time and the point path differ";
  }
  return std::string();
}

} // namespace orvik::fuzz
