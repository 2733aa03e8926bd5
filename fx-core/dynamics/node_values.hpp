#pragma once
// The graph hands node parameters as f64 values in descriptor order; the
// nodes keep them narrowed to f32 and compare them to detect changes.
#include <array>
#include <cassert>
#include <cstddef>
#include <span>

namespace fx_core::dynamics {

// The first N values narrowed to f32; fewer than N is a programming error.
template <std::size_t N>
std::array<float, N> narrow_node_values(std::span<const double> values) {
  assert(values.size() >= N);
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<float>(values[i]);
  return out;
}

// True when any of [first, last] differs (a NaN always differs).
template <std::size_t N>
bool node_values_differ(const std::array<float, N>& a, const std::array<float, N>& b, std::size_t first = 0,
                        std::size_t last = N - 1) {
  for (std::size_t i = first; i <= last; ++i) {
    if (!(a[i] == b[i])) return true;
  }
  return false;
}

}  // namespace fx_core::dynamics
