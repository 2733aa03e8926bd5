#include "rumble-kiln-engine/service/render/offline.hpp"

#include <algorithm>

#include "base/float_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"

namespace engine::service::render {

StereoBuffers render_offline(const domain::rack::RackState& rack, std::uint32_t sample_rate,
                             std::span<const float> input) {
  // Rendered as the audio entry points render: flush-to-zero and
  // denormals-are-zero, the caller's state back on return.
  const rk::FloatStateGuard float_state;
  chain::PreparedChain chain(sample_rate, rack);
  // The modules' latency plus the output stage's look-ahead in true-peak mode.
  const std::size_t delay = chain::prepared_chain_latency(chain);
  StereoBuffers out{std::vector<float>(input.size() + delay, 0.0f), std::vector<float>(input.size() + delay, 0.0f)};
  std::copy(input.begin(), input.end(), out.left.begin());
  std::copy(input.begin(), input.end(), out.right.begin());
  chain.process(out.left, out.right);
  const auto drop = static_cast<std::ptrdiff_t>(delay);
  out.left.erase(out.left.begin(), out.left.begin() + drop);
  out.right.erase(out.right.begin(), out.right.begin() + drop);
  return out;
}

std::vector<float> interleave_stereo(std::span<const float> left, std::span<const float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  std::vector<float> out(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
  return out;
}

}  // namespace engine::service::render
