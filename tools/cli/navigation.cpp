/*
 * Carries the navigation options from command line to warning text. add_navigation_options stores
 * the choices in Settings, and prepare turns them into the flags, error model and driver table
 * that the other methods read, so it has to run first. For a block, apply_drivers belongs before
 * the evaluation, complete fills in one result from its elements, and count tallies the points.
 * gap_ links apply_drivers to count and holds one block only, so count must see a block before the
 * next one gets its drivers. The tallies grow over the blocks until warnings turns them into text.
 */
#include "navigation.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "output.hpp"

namespace orvik::cli {

void add_navigation_options(CLI::App &app, Settings &s) {
  app.add_flag("--uncertainty", s.uncertainty,
               "add the 1-sigma uncertainty of each element from the model's published error "
               "model (World Magnetic Model): X_unc ... H_unc in nT, D_unc, I_unc in degrees, "
               "and the column zone")
      ->group("Output");
  app.add_flag("--zone", s.zone,
               "add the column zone: blackout (H below 2000 nT: a compass is unreliable), "
               "caution (H from 2000 to 6000 nT), none")
      ->group("Output");
  app.add_flag("--grid-variation", s.grid_variation,
               "add the column GV, grid variation in degrees: D - longitude at latitudes of 55 "
               "and above, D + longitude at -55 and below, NaN between")
      ->group("Output");
  auto *drivers = app.add_option("--drivers", s.drivers,
                                 "take Est, Ist and IMF-By of each point from an hourly table "
                                 "(CSV: a time column, est, ist, imf_by; the row of the clock "
                                 "hour that holds the point's time; a point in a gap gets Est "
                                 "9999 and is counted on standard error)")
                      ->type_name("FILE")
                      ->group("Field");
  // The options are looked up by name, and one not yet registered comes back as null and is passed
  // over. Called too early, this loop would leave --drivers and --est usable together without a
  // message.
  for (const char *name : {"--est", "--ist", "--imf-by"})
    if (CLI::Option *o = app.get_option_no_throw(name)) drivers->excludes(o);
}

// An empty return means go on, 2 is a usage error and 1 a driver table that could not be read.
std::optional<int> Navigation::prepare(const Settings &s, const orvik::Model &model) {
  geocentric_ = s.geocentric;
  em_ = orvik::error_model(model);
  // --uncertainty brings the zone column with it, even without --zone.
  zone_column_ = s.zone || s.uncertainty;
  want_uncertainty_ = s.uncertainty;
  if ((s.zone || s.uncertainty) && s.source == orvik::Source::external) {
    std::fprintf(stderr,
                 "orvik: --%s: the zones and the error model describe the model's whole "
                 "field; use --part total or internal\n",
                 s.uncertainty ? "uncertainty" : "zone");
    return 2;
  }
  // Picks the most telling reason. With no error model under this name the first text stays; a
  // differing degree gives, for a model loaded to 10 of 12, "is loaded to degree 10 of its 12";
  // with equal degrees only a partial sum is left as the cause.
  if (s.uncertainty && !em_) {
    const auto named = orvik::error_model_for(model.name());
    std::string why = "has no published error model (the World Magnetic Model has one: WMM2025, "
                      "WMM2020, WMM2015, WMMHR2025)";
    if (named && named->degree != model.degree())
      why = "is loaded to degree " + std::to_string(model.degree()) + " of its " +
            std::to_string(named->degree) + ": its error model describes the whole model";
    else if (named)
      why = "is summed over a part of its degrees (--degree): its error model describes the "
            "whole model";
    std::fprintf(stderr,
                 "orvik: --uncertainty: the model \"%s\" %s; leave out --uncertainty "
                 "(--zone gives the zones of any model)\n",
                 model.name().c_str(), why.c_str());
    return 2;
  }
  // The zone warnings: asked for, or for a model that navigation uses.
  zone_warnings_ = zone_column_ || (em_.has_value() && s.source != orvik::Source::external);
  if (!s.drivers.empty()) {
    try {
      drivers_.emplace(orvik::DriverSeries::read(s.drivers, s.delimiter));
    } catch (const std::exception &e) {
      std::fprintf(stderr, "orvik: --drivers: %s\n", e.what());
      return 1;
    }
    drivers_name_ = s.drivers;
  }
  return std::nullopt;
}

// One of the three columns is enough to refuse the input, because apply_drivers writes est, ist
// and imfby together and would replace the values read from the file.
void Navigation::check_header(const Layout &L) const {
  if (drivers_ && (L.has(Slot::est) || L.has(Slot::ist) || L.has(Slot::imf_by)))
    throw std::runtime_error("--drivers: the input has driver columns of its own (est, ist or "
                             "imf_by); give the drivers either in the input or as --drivers");
}

void Navigation::apply_drivers(Block &b) {
  if (!drivers_) return;
  const std::size_t n = b.lines.size();
  // Resized and cleared for each block, so no flag survives from the block before and lines that
  // did not parse stay at 0.
  gap_.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    if (!b.ok[k]) continue;
    const orvik::DriverSeries::Lookup d = drivers_->at(b.fday[k]);
    b.est[k] = d.est, b.ist[k] = d.ist, b.imfby[k] = d.imf_by;
    gap_[k] = d.gap;
  }
}

// The zone and grid variation are set for every point, whether or not their columns were asked
// for; r.u is left untouched without --uncertainty.
void Navigation::complete(Result &r, const Block &b, std::size_t k) const {
  if (want_uncertainty_ && em_) r.u = orvik::uncertainty(*em_, r.e.h);
  r.zone = orvik::zone(r.e.h);
  r.gv = orvik::grid_variation(r.e.d, b.glat[k], b.glon[k]);
}

void Navigation::count(const Block &b, std::size_t n) {
  if (!drivers_ && !zone_warnings_) return;
  for (std::size_t k = 0; k < n; ++k) {
    if (!b.ok[k]) continue;
    const long line = b.lines[k].number;
    // Gaps are counted before the zone test below, so they are reported even when zone warnings
    // are off.
    if (drivers_ && k < gap_.size() && gap_[k]) gaps_.add(line);
    if (!zone_warnings_) continue;
    // H of the printed field, as the formatter forms it.
    const orvik::Vector v = orvik::to_geodetic_frame(
        orvik::Vector{b.x[k], b.y[k], b.z[k]}, orvik::Geocentric{0, 0, 0, b.cpsi[k], b.spsi[k]});
    const orvik::Zone z = orvik::zone(orvik::elements(v).h);
    // A point falls in one zone, so it adds to one of these tallies at most.
    if (z == orvik::Zone::blackout) blackout_.add(line);
    if (z == orvik::Zone::caution) caution_.add(line);
  }
}

std::string Navigation::warnings() const {
  std::string out;
  auto points = [](long long n) { return std::to_string(n) + (n == 1 ? " point" : " points"); };
  if (blackout_.n)
    out += "orvik: warning: " + points(blackout_.n) +
           " in the blackout zone (H below 2000 nT: a magnetic compass is unreliable there), the "
           "first on line " +
           std::to_string(blackout_.first_line) + "\n";
  if (caution_.n)
    out += "orvik: warning: " + points(caution_.n) +
           " in the caution zone (H from 2000 to 6000 nT: a magnetic compass may be degraded), "
           "the first on line " +
           std::to_string(caution_.first_line) + "\n";
  if (gaps_.n)
    out += "orvik: warning: " + points(gaps_.n) + " in a gap of the driver table " + drivers_name_ +
           " (no row for their hour, or a missing value: Est 9999 switched the Est and Ist parts "
           "off, a missing IMF-By counted as 0), the first on line " +
           std::to_string(gaps_.first_line) + "\n";
  return out;
}

} // namespace orvik::cli
