// The external field of many points: the per-time work (the two sets of a
// time and its drivers) once per distinct (time, drivers), kept in a table of
// this thread, computed in lanes of times; each point then only has its
// synthesis. Same bits as external_field point by point.
#include <cstdint>
#include <cstring>
#include <vector>

#include "field/external.hpp"

namespace orvik::detail {
namespace {

// The time and the drivers of a point, compared by their bits.
struct Key {
  std::uint64_t b[4];
  bool operator==(const Key &o) const {
    return b[0] == o.b[0] && b[1] == o.b[1] && b[2] == o.b[2] && b[3] == o.b[3];
  }
  std::size_t hash() const {
    std::uint64_t h = 0;
    for (std::uint64_t v : b)
      h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 40);
  }
};

Key key_of(const double *const in[7], std::size_t i) {
  Key k;
  const double v[4] = {in[0][i], in[4][i], in[5][i], in[6][i]};
  std::memcpy(k.b, v, sizeof v);
  return k;
}

// Distinct (time, drivers) of this thread: kSets at most, found through an
// open-addressing index of kSlots; the points waiting for their synthesis.
struct Table {
  static constexpr std::size_t kSets = 256, kSlots = 1024, kWaiting = 4096;
  std::vector<ExternalSets> sets = std::vector<ExternalSets>(kSets);
  std::vector<Key> keys = std::vector<Key>(kSets);
  std::vector<double> t = std::vector<double>(kSets), est = t, ist = t, imf = t;
  std::vector<int> slot = std::vector<int>(kSlots, -1);
  std::size_t nsets = 0, ndone = 0;
  std::vector<std::size_t> point, set;

  void clear() {
    std::fill(slot.begin(), slot.end(), -1);
    nsets = ndone = 0;
  }
  // The set of key k, a new one (its inputs taken from point i) if absent;
  // -1 when the table is full.
  int find(const Key &k, const double *const in[7], std::size_t i) {
    std::size_t s = k.hash() & (kSlots - 1);
    for (; slot[s] >= 0; s = (s + 1) & (kSlots - 1))
      if (keys[static_cast<std::size_t>(slot[s])] == k) return slot[s];
    if (nsets == kSets) return -1;
    const std::size_t e = nsets++;
    keys[e] = k;
    t[e] = in[0][i], est[e] = in[4][i], ist[e] = in[5][i], imf[e] = in[6][i];
    slot[s] = static_cast<int>(e);
    return static_cast<int>(e);
  }
};

Table &table() {
  thread_local Table t;
  return t;
}

} // namespace

void external_points(const tmodel &m, std::size_t n, const double *const in[7], double *x,
                     double *y, double *z, int width) {
  if (n == 0) return;
  const ExternalLimits L = external_limits(m);
  Table &T = table();
  T.clear(); // the record may have changed since the last call
  T.point.clear();
  T.set.clear();
  // The new sets, then the synthesis of every waiting point.
  auto flush = [&] {
    external_sets_lanes(m, L, T.nsets - T.ndone, T.t.data() + T.ndone, T.est.data() + T.ndone,
                        T.ist.data() + T.ndone, T.imf.data() + T.ndone, T.sets.data() + T.ndone,
                        width);
    T.ndone = T.nsets;
    for (std::size_t k = 0; k < T.point.size(); ++k) {
      const std::size_t i = T.point[k];
      external_synthesis(T.sets[T.set[k]], in[1][i], in[2][i], in[3][i], x[i], y[i], z[i]);
    }
    T.point.clear();
    T.set.clear();
  };
  Key last{};
  int last_set = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const Key k = key_of(in, i);
    int e = last_set >= 0 && k == last ? last_set : T.find(k, in, i);
    if (e < 0) { // full: finish what waits, start afresh
      flush();
      T.clear();
      e = T.find(k, in, i);
    }
    last = k;
    last_set = e;
    T.point.push_back(i);
    T.set.push_back(static_cast<std::size_t>(e));
    if (T.point.size() == Table::kWaiting) flush();
  }
  flush();
}

} // namespace orvik::detail
