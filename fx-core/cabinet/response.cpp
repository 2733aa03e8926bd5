/*
 * Sums the responses into a buffer sized by the first, then scales by one over their count.
 */
#include "fx-core/cabinet/response.hpp"

#include <algorithm>

namespace fx_core::cabinet {

std::vector<float> average_impulse_responses(const CabinetResponseSet& set) {
  if (set.responses.empty() || set.responses.front().empty()) {
    return {};
  }
  std::vector<float> sum(set.responses.front().size(), 0.0f);
  for (const auto& response : set.responses) {
    // Past its end a shorter response counts as zeros: {1, 1} and {0.5} average to {0.75, 0.5}.
    const std::size_t n = std::min(response.size(), sum.size());
    for (std::size_t i = 0; i < n; ++i) {
      sum[i] += response[i];
    }
  }
  const float scale = 1.0f / static_cast<float>(set.responses.size());
  for (float& x : sum) {
    x *= scale;
  }
  return sum;
}

}  // namespace fx_core::cabinet
