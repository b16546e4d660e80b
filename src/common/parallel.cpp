// The core's thread pool: chunks of an index range handed out to threads in
// order of demand. The C++ API batch, the command-line evaluator and
// orvik-rotgen all run their threads through it.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "orvik/orvik.hpp"

namespace orvik {

unsigned thread_count(unsigned threads) noexcept {
  return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

unsigned parallel_for(std::size_t n, unsigned threads,
                      const std::function<void(std::size_t, std::size_t)> &fn, std::size_t grain) {
  if (n == 0) return 0;
  threads = thread_count(threads);
  std::size_t chunk = grain;
  if (chunk == 0) {
    chunk = n / (static_cast<std::size_t>(threads) * 16);
    chunk = std::clamp<std::size_t>(chunk, 16, 4096);
  }
  const std::size_t nchunks = n / chunk + (n % chunk != 0 ? 1 : 0);
  const auto used = static_cast<unsigned>(std::min<std::size_t>(threads, nchunks));
  if (used <= 1) {
    if (grain == 0) {
      fn(std::size_t{0}, n);
    } else {
      for (std::size_t b = 0; b < n; b += chunk)
        fn(b, std::min(n, b + chunk));
    }
    return 1;
  }
  std::atomic<std::size_t> next{0};
  std::mutex error_mutex;
  std::exception_ptr error;
  auto work = [&]() {
    for (;;) {
      const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= nchunks) return;
      const std::size_t b = c * chunk;
      try {
        fn(b, std::min(n, b + chunk));
      } catch (...) {
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) error = std::current_exception();
        next.store(nchunks, std::memory_order_relaxed); // start no further chunk
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(used - 1);
  for (unsigned t = 1; t < used; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error &) {
      break; // fewer threads; the calling thread takes the rest
    }
  }
  work();
  for (auto &th : pool)
    th.join();
  if (error) std::rethrow_exception(error);
  return static_cast<unsigned>(pool.size()) + 1;
}

} // namespace orvik
