// The core's thread pool: chunks of an index range handed out to threads in
// order of demand. The C++ API batch, the command-line evaluator and
// orvik-rotgen all run their threads through it.
//
// The threads are kept between calls: starting and joining 14 threads costs
// about 1 ms, as much as parsing a block of 80000 lines of input on them. One
// caller at a time uses the kept threads; a call made while they are busy (a
// call from inside fn, or from another thread at the same time) starts its
// own threads as before. A child made by fork() has none of its parent's
// threads and starts a new set.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "orvik/orvik.hpp"

namespace orvik {

namespace {

// Threads that wait for work between calls. Never destroyed: they wait
// (detached) until the process ends, so no exit-time join can hang.
class KeptThreads {
public:
  // The set of this process (a new one after fork()); null if it cannot be
  // made.
  static KeptThreads *get() noexcept {
    static std::atomic<KeptThreads *> current{nullptr};
    KeptThreads *k = current.load(std::memory_order_acquire);
    if (k != nullptr && k->pid_ == ::getpid()) return k;
    static std::mutex make_mutex;
    std::lock_guard<std::mutex> lock(make_mutex);
    k = current.load(std::memory_order_acquire);
    if (k != nullptr && k->pid_ == ::getpid()) return k;
    k = new (std::nothrow) KeptThreads(); // the old set (a parent's) is left as it is
    current.store(k, std::memory_order_release);
    return k;
  }

  // Runs work on the calling thread and on up to `helpers` kept threads;
  // returns the number of kept threads that ran it, or -1 when the set is
  // busy (the caller then starts its own threads).
  int run(unsigned helpers, const std::function<void()> &work) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return -1;
    while (threads_ < helpers) {
      try {
        std::thread(&KeptThreads::wait_loop, this).detach();
      } catch (const std::system_error &) {
        break; // fewer threads; the calling thread takes the rest
      }
      ++threads_;
    }
    const int wanted = static_cast<int>(std::min(helpers, threads_));
    job_.store(&work, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    // Release: a thread late from the last call that takes a place of this
    // one (its fetch_sub reads this store) then sees this call's job and count.
    places_.store(wanted, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    work();
    // Every chunk is handed out: no thread starts after this.
    const int left = places_.exchange(kClosed, std::memory_order_acq_rel);
    const int taken = wanted - std::max(left, 0);
    for (int i = 0;; ++i) {
      const int f = finished_.load(std::memory_order_acquire);
      if (f == taken) break;
      if (i < kSpins)
        std::this_thread::yield();
      else
        finished_.wait(f, std::memory_order_acquire);
    }
    return taken;
  }

private:
  KeptThreads() : pid_(::getpid()) {}

  void wait_loop() {
    std::uint64_t seen = 0;
    for (;;) {
      // A short spin first: the next call of a loop (the next stage of a
      // block) often comes soon, and waking a sleeping thread takes longer.
      std::uint64_t g = generation_.load(std::memory_order_acquire);
      for (int i = 0; i < kSpins && g == seen; ++i) {
        std::this_thread::yield();
        g = generation_.load(std::memory_order_acquire);
      }
      while (g == seen) {
        generation_.wait(seen, std::memory_order_acquire);
        g = generation_.load(std::memory_order_acquire);
      }
      seen = g;
      if (places_.fetch_sub(1, std::memory_order_acq_rel) <= 0) continue; // none left
      (*job_.load(std::memory_order_acquire))(); // work catches what fn throws
      finished_.fetch_add(1, std::memory_order_release);
      finished_.notify_one();
    }
  }

  static constexpr int kSpins = 200;
  static constexpr int kClosed = -(1 << 30);
  const pid_t pid_;
  std::mutex busy_; // held by the caller using the set
  unsigned threads_ = 0;
  std::atomic<const std::function<void()> *> job_{nullptr};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> places_{0}, finished_{0}; // places left in this call, threads done
};

} // namespace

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
  if (KeptThreads *kept = KeptThreads::get()) {
    const std::function<void()> job = work;
    const int helpers = kept->run(used - 1, job);
    if (helpers >= 0) {
      if (error) std::rethrow_exception(error);
      return static_cast<unsigned>(helpers) + 1;
    }
  }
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
