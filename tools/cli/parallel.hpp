// Splitting the lines of a block over threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvik::cli {

/// Number of contiguous parts a block of n lines is split into: at most
/// `threads`, at least 512 lines each.
inline unsigned part_count(std::size_t n, unsigned threads) {
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 512)));
}

/// Starts a thread (the default of split_run; tests replace it).
struct StartThread {
  template <class... Args> std::thread operator()(Args &&...args) const {
    return std::thread(std::forward<Args>(args)...);
  }
};

/// Splits [0, n) into part_count(n, threads) contiguous ranges and runs
/// fn(part, begin, end) once for each, on one thread each. When a thread
/// cannot be started, this thread runs the parts left.
template <class Fn, class Start = StartThread>
void split_run(std::size_t n, unsigned threads, Fn fn, Start start = {}) {
  const unsigned parts = part_count(n, threads);
  auto range = [&](unsigned p) { return std::pair{n * p / parts, n * (p + 1) / parts}; };
  std::vector<std::thread> pool;
  unsigned p = 1;
  for (; p < parts; ++p) {
    const auto [lo, hi] = range(p);
    try {
      pool.push_back(start(fn, p, lo, hi));
    } catch (const std::system_error &) {
      break;
    }
  }
  for (unsigned q = p; q < parts; ++q) {
    const auto [lo, hi] = range(q);
    fn(q, lo, hi);
  }
  const auto [lo, hi] = range(0);
  fn(0u, lo, hi);
  for (auto &t : pool)
    t.join();
}

} // namespace orvik::cli
