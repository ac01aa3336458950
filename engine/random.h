// The puzzle generator's own pseudo-random source. Every draw, the bounded
// integers, the permutation and the shuffles included, is fixed by the seed and
// by nothing else: standard distributions and std::shuffle differ between
// standard libraries, and the same size, level and seed must give the same
// puzzle on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kv {

// xoshiro256** seeded through splitmix64 (so that nearby seeds give unrelated
// streams and no seed gives the all-zero state).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    for (auto& w : s_) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      w = z ^ (z >> 31);
    }
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // Uniform in [0, n) for n >= 1, exactly: Lemire's multiply-shift, rejecting
  // the few low products that would favour some results.
  std::uint64_t below(std::uint64_t n) {
    unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
    auto low = static_cast<std::uint64_t>(m);
    if (low < n) {
      const std::uint64_t threshold = (0 - n) % n;
      while (low < threshold) {
        m = static_cast<unsigned __int128>(next()) * n;
        low = static_cast<std::uint64_t>(m);
      }
    }
    return static_cast<std::uint64_t>(m >> 64);
  }

  // Fisher-Yates from the back: every order equally likely.
  template <class T>
  void shuffle(T* a, std::size_t n) {
    for (std::size_t i = n; i > 1; --i) std::swap(a[i - 1], a[below(i)]);
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

}  // namespace kv
