/*
 * Splits a range of items over worker threads, and limits a thread count by table size. Workers
 * share a stop flag, one exception slot per block and a mutex-guarded count of finished blocks
 * with the calling thread. That thread polls stop until the count is full, joins the workers, and
 * only then reads the slots.
 */
#include "threads/blocks.h"

#include <cstdint>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kovrin {

namespace {

// What a worker throws when told to stop; never seen outside this file.
struct stopped {};

constexpr auto wait_interval = std::chrono::milliseconds(10);

}  // namespace

void for_each_block(arma::uword n, std::uint32_t threads, const StopCheck& stop, const BlockWork& work) {
  const arma::uword blocks = std::min<arma::uword>(std::max<std::uint32_t>(threads, 1), n);
  if (blocks <= 1) {
    work(0, n, stop);
    return;
  }

  std::atomic<bool> stopping{false};
  const StopCheck worker_stop = [&stopping] {
    if (stopping.load(std::memory_order_relaxed)) throw stopped{};
  };
  std::vector<std::exception_ptr> errors(blocks);
  std::mutex mutex;
  std::condition_variable finished;
  arma::uword done = 0;

  std::vector<std::thread> workers;
  workers.reserve(blocks);
  auto join_all = [&] {
    for (auto& worker : workers) worker.join();
  };
  try {
    for (arma::uword b = 0; b < blocks; ++b) {
      // In 64 bits: n * b can pass 2^32 on a table of a few hundred million items.
      const auto begin = static_cast<arma::uword>(std::uint64_t{n} * b / blocks);
      // Each block ends where the next begins: 10 items on 3 blocks give [0, 3), [3, 6) and [6,
      // 10).
      const auto end = static_cast<arma::uword>(std::uint64_t{n} * (b + 1) / blocks);
      workers.emplace_back([&, b, begin, end] {
        try {
          work(begin, end, worker_stop);
        } catch (...) {
          // An exception leaving a thread would terminate the process; each block writes only its
          // own slot, so no lock is needed.
          errors[b] = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        ++done;
        finished.notify_one();
      });
    }
  } catch (...) {  // a thread could not be started
    // Threads already started use this frame's locals, so they must be joined before it unwinds.
    stopping = true;
    join_all();
    throw;
  }

  std::exception_ptr interrupted;
  std::unique_lock<std::mutex> lock(mutex);
  while (done < blocks) {
    finished.wait_for(lock, wait_interval);
    if (interrupted || done == blocks) continue;
    // Released so that workers can report while stop runs.
    lock.unlock();
    try {
      stop();
    } catch (...) {
      interrupted = std::current_exception();
      stopping = true;
    }
    lock.lock();
  }
  lock.unlock();
  join_all();

  if (interrupted) std::rethrow_exception(interrupted);
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

std::uint32_t threads_for_work(std::uint32_t most, double ratings) {
  const double paying = std::floor(ratings / ratings_per_thread);
  // Written negated so that NaN also gives 1; 100000 ratings give paying = 3, cut to 2 when most
  // is 2.
  if (!(paying >= 1)) return 1;
  return paying < double(most) ? std::uint32_t(paying) : std::max<std::uint32_t>(most, 1);
}

}  // namespace kovrin
