#pragma once
// Test-only: runs a block processor over a buffer in blocks of 1, 96, 127
// and 1024 frames in turn, the odd lengths every processor must accept.
#include <algorithm>
#include <cstddef>
#include <span>

namespace test_signals {

template <class Fn>
void in_odd_blocks(std::span<float> x, Fn&& fn) {
  constexpr std::size_t kLengths[] = {1, 96, 127, 1024};
  for (std::size_t at = 0, i = 0; at < x.size(); ++i) {
    const std::size_t n = std::min(kLengths[i % 4], x.size() - at);
    fn(x.subspan(at, n));
    at += n;
  }
}

}  // namespace test_signals
