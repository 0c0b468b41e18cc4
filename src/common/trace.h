// What a computation did and how long each step took, for the bindings to show
// (R's options(kovrin.verbose = TRUE)): the core records, the binding prints.
// Standard headers only, like the rest of common/.
#ifndef KOVRIN_COMMON_TRACE_H
#define KOVRIN_COMMON_TRACE_H

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kovrin {

struct TraceStep {
  std::string step;  // what was done, and by which path
  double seconds;
};

class Trace {
 public:
  // Runs body, then records its time under what describe() says of it afterwards
  // (so a step can name the path it took).
  template <typename Body, typename Describe>
  auto time(Body&& body, Describe&& describe) {
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      record(describe(), start);
    } else {
      auto result = body();
      record(describe(result), start);
      return result;
    }
  }

  const std::vector<TraceStep>& steps() const { return steps_; }

 private:
  void record(std::string step, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    steps_.push_back({std::move(step), elapsed.count()});
  }

  std::vector<TraceStep> steps_;
};

}  // namespace kovrin

#endif
