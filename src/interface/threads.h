// The number of threads a fit uses, chosen by the core from its work.
#ifndef KOVRIN_INTERFACE_THREADS_H
#define KOVRIN_INTERFACE_THREADS_H

#include "threads/blocks.h"

namespace kovrin {

inline double threads_for_work_of(std::uint32_t most, double ratings) { return threads_for_work(most, ratings); }

}  // namespace kovrin

#endif
