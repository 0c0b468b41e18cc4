// Work over items split into contiguous blocks, one thread per block. Each item is
// computed by exactly one thread, by the same code that computes it without threads,
// so results do not depend on the number of threads; reductions over items are left
// to the caller, who runs them in a fixed order after the blocks are done.
//
// Only the calling thread runs `stop` (the interface's stop asks R whether the user
// interrupted, and R may be called from its main thread alone). Workers get a stop
// check of their own that throws once the calling thread has been told to stop.
#ifndef KOVRIN_THREADS_BLOCKS_H
#define KOVRIN_THREADS_BLOCKS_H

#include <armadillo>

#include <cstdint>
#include <functional>

#include "common/vocabulary.h"

namespace kovrin {

// work(begin, end, stop) computes the items [begin, end) and calls stop between
// units of work; it must not touch what another block writes.
using BlockWork = std::function<void(arma::uword begin, arma::uword end, const StopCheck& stop)>;

// Runs work on min(threads, n) blocks of [0, n): on the calling thread alone for
// one block (with stop itself), else on that many worker threads while the calling
// thread waits and calls stop about every 10 ms. When stop throws, the workers are
// told to stop, joined, and stop's exception is rethrown; otherwise, when blocks
// failed, the exception of the first failing block (so of the first failing item,
// as without threads) is rethrown after every block has finished. threads = 0 is
// taken as 1.
void for_each_block(arma::uword n, std::uint32_t threads, const StopCheck& stop, const BlockWork& work);

// Starting a thread costs about as much as reading this many ratings.
constexpr double ratings_per_thread = 32768;

// The threads that pay on a table of `ratings` ratings: at most `most`, no more than
// one per ratings_per_thread ratings, at least one. The bindings ask this of every
// fit whose caller named no number of threads, so that a small table is never
// slower for the default than on one thread.
std::uint32_t threads_for_work(std::uint32_t most, double ratings);

}  // namespace kovrin

#endif
