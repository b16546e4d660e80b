// Splitting the lines of a block over threads of the core's pool.
#pragma once

#include <algorithm>
#include <cstddef>

#include "orvik/orvik.hpp"

namespace orvik::cli {

/// Number of contiguous parts a block of n lines is split into: at most
/// four per thread (a thread slowed down by other work on the machine then
/// holds up less of the block), at least 512 lines each.
inline unsigned part_count(std::size_t n, unsigned threads) {
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(std::size_t{4} * threads, n / 512)));
}

/// Splits [0, n) into at most part_count(n, threads) contiguous ranges of
/// equal size (the last one shorter) and runs fn(part, begin, end) once for
/// each on at most `threads` threads of the core's thread pool, handed out
/// in order of demand; part p covers the p-th range, so pieces of text made
/// per part join in order.
template <class Fn> void split_run(std::size_t n, unsigned threads, Fn fn) {
  const unsigned parts = part_count(n, threads);
  const std::size_t grain = std::max<std::size_t>(1, (n + parts - 1) / parts);
  orvik::parallel_for(
      n, std::min(parts, threads),
      [&](std::size_t begin, std::size_t end) {
        fn(static_cast<unsigned>(begin / grain), begin, end);
      },
      grain);
}

} // namespace orvik::cli
