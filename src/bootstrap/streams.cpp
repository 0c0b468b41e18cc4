#include "bootstrap/streams.h"

#include <array>

#include "bootstrap/mrg32k3a.h"

namespace kovrin {

namespace {

using State = std::array<std::uint64_t, 6>;

// R's seeding of the kind: 50 steps of the LCG x -> 69069 x + 1 (mod 2^32) to
// scramble the seed, then one step per number of the state, redrawn while not below m2.
State seeded_state(std::int32_t seed) {
  std::uint32_t x = std::uint32_t(seed);
  for (int j = 0; j < 50; ++j) x = 69069u * x + 1u;
  State state{};
  for (std::uint64_t& s : state) {
    x = 69069u * x + 1u;
    while (x >= std::uint64_t(Mrg32k3a::m2)) x = 69069u * x + 1u;
    s = x;
  }
  return state;
}

// The jump of each component by 2^127 steps (L'Ecuyer, Simard, Chen and Kelton 2002).
constexpr std::uint64_t jump_first[3][3] = {{2427906178u, 3580155704u, 949770784u},
                                            {226153695u, 1230515664u, 3580155704u},
                                            {1988835001u, 986791581u, 1230515664u}};
constexpr std::uint64_t jump_second[3][3] = {{1464411153u, 277697599u, 1610723613u},
                                             {32183930u, 1464411153u, 1022607788u},
                                             {2824425944u, 32183930u, 2093834863u}};

// Each product is below 2^64 less m, so the running sum never wraps.
void jump(const std::uint64_t (&a)[3][3], const std::uint64_t* from, std::uint64_t* to, std::uint64_t m) {
  for (int i = 0; i < 3; ++i) {
    std::uint64_t sum = 0;
    for (int j = 0; j < 3; ++j) sum = (sum + a[i][j] * from[j]) % m;
    to[i] = sum;
  }
}

State next_stream(const State& s) {
  State next{};
  jump(jump_first, s.data(), next.data(), Mrg32k3a::m1);
  jump(jump_second, s.data() + 3, next.data() + 3, Mrg32k3a::m2);
  return next;
}

}  // namespace

arma::mat seeded_streams(std::int32_t seed, std::uint32_t count) {
  arma::mat streams(6, count);
  State state = seeded_state(seed);
  for (std::uint32_t b = 0; b < count; ++b) {
    for (int i = 0; i < 6; ++i) streams.at(i, b) = double(state[i]);
    state = next_stream(state);
  }
  return streams;
}

}  // namespace kovrin
