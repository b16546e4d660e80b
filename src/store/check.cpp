#include "store/check.hpp"

#include <cmath>

#include "common/message.hpp"
#include "rotation/readers.hpp"

namespace orvik::detail {
namespace {

bool reject(std::string *why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The rotation table headers, the capacities the readers returned and the
// external degrees they bound.
bool rotation_tables_ok(const tmodel &m, std::string *why) {
  if (!in_range(m.sm2geo_deg_ext, 1, kMaxRotDegExt))
    return reject(why,
                  format("sm2geo_deg_ext = %d outside 1..%d", m.sm2geo_deg_ext, kMaxRotDegExt));
  if (!in_range(m.sm2geo_deg_day, 0, kMaxRotHarm))
    return reject(why, format("sm2geo_deg_day = %d outside 0..%d", m.sm2geo_deg_day, kMaxRotHarm));
  if (!in_range(m.gsm2geo_deg_ext, 1, kMaxRotDegExt))
    return reject(why,
                  format("gsm2geo_deg_ext = %d outside 1..%d", m.gsm2geo_deg_ext, kMaxRotDegExt));
  if (!in_range(m.gsm2geo_deg_day, 0, kMaxRotHarm))
    return reject(why,
                  format("gsm2geo_deg_day = %d outside 0..%d", m.gsm2geo_deg_day, kMaxRotHarm));
  if (!in_range(m.gsm2geo_deg_ann, 0, kMaxRotHarm))
    return reject(why,
                  format("gsm2geo_deg_ann = %d outside 0..%d", m.gsm2geo_deg_ann, kMaxRotHarm));
  {
    const int ne = m.sm2geo_deg_ext * (m.sm2geo_deg_ext + 2);
    const int want = ne * ne * (2 * m.sm2geo_deg_day + 1);
    if (m.sm2geo_ncoeff != want)
      return reject(why, format("sm2geo_ncoeff = %d, the header gives %d", m.sm2geo_ncoeff, want));
  }
  {
    const int ne = m.gsm2geo_deg_ext * (m.gsm2geo_deg_ext + 2);
    const int want = ne * ne * (2 * m.gsm2geo_deg_day + 1) * (2 * m.gsm2geo_deg_ann + 1);
    if (m.gsm2geo_ncoeff != want)
      return reject(why,
                    format("gsm2geo_ncoeff = %d, the header gives %d", m.gsm2geo_ncoeff, want));
  }
  if (m.deg_sm > m.sm2geo_deg_ext)
    return reject(why,
                  format("deg_sm = %d exceeds sm2geo_deg_ext = %d", m.deg_sm, m.sm2geo_deg_ext));
  if (m.deg_gsm > m.gsm2geo_deg_ext)
    return reject(
        why, format("deg_gsm = %d exceeds gsm2geo_deg_ext = %d", m.deg_gsm, m.gsm2geo_deg_ext));
  if (m.deg_imfby > m.gsm2geo_deg_ext)
    return reject(
        why, format("deg_imfby = %d exceeds gsm2geo_deg_ext = %d", m.deg_imfby, m.gsm2geo_deg_ext));
  return true;
}

} // namespace

bool check_record(const tmodel &m, std::string *why) {
  // Degrees read from the main model file.
  struct Deg {
    const char *name;
    int value, hi;
  } degs[] = {{"deg_int", m.deg_int, MAX_0_DEG},
              {"deg_1st", m.deg_1st, MAX_V_DEG},
              {"deg_2nd", m.deg_2nd, MAX_V_DEG},
              {"deg_3rd", m.deg_3rd, MAX_V_DEG},
              {"deg_sm", m.deg_sm, ORVIK_MAX_EXT_DEG},
              {"deg_gsm", m.deg_gsm, ORVIK_MAX_EXT_DEG},
              {"deg_imfby", m.deg_imfby, 1}};
  for (const Deg &d : degs)
    if (!in_range(d.value, 0, d.hi))
      return reject(why, format("%s = %d outside 0..%d", d.name, d.value, d.hi));
  // A record of an imported model (SHC, COF file): the internal part only,
  // no rotation tables, an epoch of any year (within a million years).
  const bool imported = m.deg_sm == 0 && m.deg_gsm == 0 && m.deg_imfby == 0 &&
                        m.sm2geo_deg_ext == 0 && m.sm2geo_deg_day == 0 && m.gsm2geo_deg_ext == 0 &&
                        m.gsm2geo_deg_day == 0 && m.gsm2geo_deg_ann == 0 && m.sm2geo_ncoeff == 0 &&
                        m.gsm2geo_ncoeff == 0;
  if (imported) {
    if (!(std::fabs(m.ref_day) <= 1.0e6 * 365.25))
      return reject(why,
                    format("ref_day = %g of an imported model outside +-1e6 years", m.ref_day));
  } else if (!(m.ref_day >= 0.0 && m.ref_day <= 10.0 * 365.25)) {
    return reject(why, format("ref_day = %g outside the epochs 2000.0..2010.0", m.ref_day));
  }

  // Rotation table headers and the capacities the readers returned (an
  // imported model has none).
  if (!imported && !rotation_tables_ok(m, why)) return false;

  // The snapshot is what the loader took: the loaded degrees and switches.
  const int *dc = m.default_control;
  const int want_default[CTRL_NSLOTS] = {
      m.deg_int, m.deg_1st, m.deg_2nd,   m.deg_3rd,   m.deg_sm,         m.deg_sm, 0, 0,
      m.deg_gsm, m.deg_gsm, m.deg_imfby, m.deg_imfby, dc[CTRL_EST_FAC], 0,        0};
  for (int k = 0; k < CTRL_NSLOTS; ++k)
    if (dc[k] != want_default[k])
      return reject(why, format("default_control[%d] = %d, the loaded model gives %d", k, dc[k],
                                want_default[k]));
  if (!in_range(dc[CTRL_EST_FAC], 0, 1))
    return reject(why,
                  format("default_control[%d] = %d outside 0..1", CTRL_EST_FAC, dc[CTRL_EST_FAC]));

  // Working slots: what the commands and the evaluations can leave there.
  const int *c = m.control;
  if (!in_range(c[CTRL_DEG_INT], 0, m.deg_int))
    return reject(why, format("control[%d] = %d outside 0..deg_int = %d", CTRL_DEG_INT,
                              c[CTRL_DEG_INT], m.deg_int));
  for (int k = CTRL_DEG_1ST; k <= CTRL_DEG_3RD; ++k)
    if (c[k] != dc[k])
      return reject(why,
                    format("control[%d] = %d differs from the loaded degree %d", k, c[k], dc[k]));
  if (c[CTRL_SM_IND] != dc[CTRL_SM_IND])
    return reject(why, format("control[%d] = %d differs from the loaded degree %d", CTRL_SM_IND,
                              c[CTRL_SM_IND], dc[CTRL_SM_IND]));
  // Switched off (0) or restored to the loaded value.
  for (int k : {CTRL_SM, CTRL_GSM, CTRL_GSM_IND, CTRL_IMFBY, CTRL_IMFBY_IND, CTRL_EST_FAC})
    if (!in_range(c[k], 0, dc[k]))
      return reject(why, format("control[%d] = %d outside 0..%d", k, c[k], dc[k]));
  for (int k : {CTRL_EST, CTRL_IST})
    if (!in_range(c[k], 0, 1)) return reject(why, format("control[%d] = %d outside 0..1", k, c[k]));
  // DEGREE keeps the lower bound at 1 or above (it may exceed the upper
  // bound: an empty range) and the upper bound at most the internal degree
  // (it may be 0 or negative: no degree is summed).
  if (c[CTRL_DEG_MIN] < 1)
    return reject(why, format("control[%d] = %d below 1", CTRL_DEG_MIN, c[CTRL_DEG_MIN]));
  if (c[CTRL_DEG_MAX] > m.deg_int)
    return reject(why, format("control[%d] = %d exceeds deg_int = %d", CTRL_DEG_MAX,
                              c[CTRL_DEG_MAX], m.deg_int));
  if (why) why->clear();
  return true;
}

} // namespace orvik::detail
