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
#include <condition_variable>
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
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &work;
      wanted_ = std::min(helpers, threads_);
      taken_ = finished_ = 0;
      generation_.fetch_add(1, std::memory_order_release);
    }
    start_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(m_);
    wanted_ = taken_; // every chunk is handed out: no late start
    done_.wait(lock, [&] { return finished_ == taken_; });
    job_ = nullptr;
    return static_cast<int>(taken_);
  }

private:
  KeptThreads() : pid_(::getpid()) {}

  void wait_loop() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      // A short spin first: the next call of a loop (the next stage of a
      // block) usually comes within microseconds, and waking a sleeping
      // thread takes far longer.
      if (generation_.load(std::memory_order_relaxed) == seen) {
        lock.unlock();
        for (int i = 0; i < kSpins && generation_.load(std::memory_order_acquire) == seen; ++i)
          std::this_thread::yield();
        lock.lock();
      }
      start_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
      seen = generation_.load(std::memory_order_relaxed);
      if (taken_ >= wanted_) continue;
      ++taken_;
      const std::function<void()> *job = job_;
      lock.unlock();
      (*job)(); // work catches what fn throws
      lock.lock();
      if (++finished_ == taken_) done_.notify_one();
    }
  }

  const pid_t pid_;
  std::mutex busy_; // held by the caller using the set
  std::mutex m_;
  std::condition_variable start_, done_;
  const std::function<void()> *job_ = nullptr;
  static constexpr int kSpins = 200;
  std::atomic<std::uint64_t> generation_{0};
  unsigned threads_ = 0, wanted_ = 0, taken_ = 0, finished_ = 0;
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
