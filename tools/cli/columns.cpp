/*
 * Turns the header line of the input into a Layout that tells where each known column stands,
 * which time format applies and which unit the height or radius has. read_header splits the line,
 * looks up each field with find_column and then checks that the columns found suffice for the
 * chosen settings. Problems come back as message text, not as exceptions, and the first one found
 * ends the check. When no field is known, a separate helper guesses the likely cause, such as
 * another delimiter or a missing header line.
 */
#include "columns.hpp"

#include <cctype>

#include "csv.hpp"

namespace orvik::cli {

const char *slot_description(Slot s) {
  // Indexed by the value of Slot, so the texts must keep the order of the enumeration; a slot
  // added without a text here would yield a null pointer.
  constexpr const char *kWhat[slot_count] = {
      "time", "latitude", "colatitude", "longitude", "height", "radius", "Est", "Ist", "IMF-By"};
  return kWhat[static_cast<std::size_t>(s)];
}

// Case and surrounding blanks do not matter. The result points into the constant table, so it
// stays valid, and is null for an unknown name.
const ColumnName *find_column(std::string_view header_field) {
  const std::string name = lower(trim(header_field));
  for (const ColumnName &c : column_names)
    if (c.name == name) return &c;
  // Only lengths may carry a unit: "alt_km" is found through its base "alt", while a latitude name
  // with a unit stays unknown.
  if (const auto u = split_unit_name(name))
    for (const ColumnName &c : column_names)
      if (c.name == u->base && (c.slot == Slot::height || c.slot == Slot::radius)) return &c;
  return nullptr;
}

namespace {

std::string delimiter_text(char c) {
  return c == '\t' ? "a tab" : c == ' ' ? "a blank" : std::string("'") + c + "'";
}

// The quotes let the option be pasted into a shell, where a bare ; or | would end the command.
std::string delimiter_option(char c) {
  return c == '\t'  ? "--delimiter tab"
         : c == ' ' ? "--delimiter ' '"
                    : std::string("--delimiter '") + c + "'";
}

// What a header without any known column seems to be, for the message.
std::string describe_unknown_header(std::string_view line,
                                    const std::vector<std::string_view> &fields, char delimiter) {
  const std::string shown(trim(line).substr(0, 60));
  // A single field hints at the wrong delimiter. With a comma set, "lat;lon;height" splits at ';'
  // into three parts, "lat" is known, and the message suggests that delimiter.
  if (fields.size() == 1) {
    const std::string_view f = trim(fields[0]);
    // The blank comes last: "lat; lon" also splits at the blank, and "lon" would then wrongly
    // suggest it.
    for (char c : {';', '\t', '|', ',', ' '}) {
      if (c == delimiter || f.find(c) == std::string_view::npos) continue;
      std::vector<std::string_view> parts;
      if (split_fields(f, c, parts) || parts.size() < 2) continue;
      for (std::string_view p : parts)
        if (find_column(p))
          return "the header \"" + shown + "\" is one field: its names are separated by " +
                 delimiter_text(c) + ", not " + delimiter_text(delimiter) + " (give " +
                 delimiter_option(c) + ")";
    }
  }
  double v;
  const std::string_view first = trim(fields.empty() ? std::string_view() : fields[0]);
  // A number or an ISO time in the first field means the header was left out.
  if (parse_number(first, v) || try_day_from_iso(first))
    return "the first line \"" + shown +
           "\" holds data, not a header: the input needs a header line naming the columns, "
           "e.g. lat,lon,height,time";
  return "no known column in the header \"" + shown +
         "\" (names such as time, lat, lon, height; see --help)";
}

} // namespace

std::string length_column(const Layout &L, bool geocentric) {
  const Slot s = geocentric ? Slot::radius : Slot::height;
  if (!L.has(s) || static_cast<std::size_t>(L[s]) >= L.names.size())
    return geocentric ? "radius" : "height";
  return L.names[static_cast<std::size_t>(L[s])];
}

std::optional<std::string> read_header(std::string_view line, const Settings &s, Layout &L) {
  std::vector<std::string_view> f;
  if (auto err = split_fields(line, s.delimiter, f)) return *err + " in the header";
  // Cleared only after the split succeeded; a line that cannot be split leaves the caller's layout
  // as it was.
  L = Layout{};
  L.nfields = f.size();
  TimeFormat from_name = TimeFormat::iso;
  bool any = false;
  for (std::size_t k = 0; k < f.size(); ++k) {
    L.names.emplace_back(trim(f[k]));
    const ColumnName *c = find_column(f[k]);
    if (!c) continue; // passed through
    any = true;
    int &slot = L.column[static_cast<std::size_t>(c->slot)];
    // A slot still at -1 is free. "lat,latitude" fills the same slot twice and ends here.
    if (slot >= 0) return std::string("two columns for the ") + slot_description(c->slot);
    slot = static_cast<int>(k);
    if (c->slot == Slot::time) from_name = c->time_format;
  }
  // The unit of the length column in use, from its name or --height-unit.
  const Slot length = s.geocentric ? Slot::radius : Slot::height;
  // Only the length column in use is looked at. "height_m" together with a --height-unit of km is
  // refused, while a plain "height" takes the unit of the option.
  if (L.has(length)) {
    const std::string name = lower(trim(f[static_cast<std::size_t>(L[length])]));
    const auto named = split_unit_name(name);
    L.unit = named ? named->unit : s.height_unit;
    if (named && s.height_unit != LengthUnit::undeclared && s.height_unit != named->unit)
      return "the column " + name + " is in " + unit_symbol(named->unit) + ", --height-unit says " +
             unit_symbol(s.height_unit) + ": leave out --height-unit or rename the column";
  }
  // Must precede the checks for missing columns, or a wrong delimiter would be reported as a
  // missing time column.
  if (!any) return describe_unknown_header(line, f, s.delimiter);
  // An explicit format wins over the one the column name implies, such as "year" for decimal
  // years.
  L.time_format = s.time_format == TimeFormat::automatic ? from_name : s.time_format;
  if (!L.has(Slot::time) && s.at.empty())
    return "no time column (time, date, year or fday) and no --at TIME";
  if (!L.has(Slot::lon)) return "no longitude column (lon or longitude)";
  if (L.has(Slot::lat) && L.has(Slot::colat)) return "both latitude and colatitude columns";
  // Est, Ist and IMF-By columns are not required by these checks, and a radius column in geodetic
  // input is no error.
  if (!s.geocentric) {
    if (L.has(Slot::colat))
      return "a colatitude column (colat or theta) is geocentric: give --geocentric, or a "
             "latitude column for geodetic input";
    if (!L.has(Slot::lat)) return "no latitude column (lat or latitude) for geodetic input";
    if (!L.has(Slot::height))
      return "no height column (height or alt, km) for geodetic input; for a radius use "
             "--geocentric";
  } else {
    if (!L.has(Slot::lat) && !L.has(Slot::colat))
      return "no latitude or colatitude column for geocentric input";
    if (!L.has(Slot::radius)) return "no radius column (r or radius, km) for geocentric input";
  }
  return std::nullopt;
}

} // namespace orvik::cli
