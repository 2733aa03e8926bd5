#pragma once
// The stereo pair of equal delay lines that the studio delay kinds keep:
// its layout, computed before the effect exists, and its allocation from
// that layout. Both run when a graph is built, never on the audio thread.
#include <array>
#include <cstdlib>
#include <utility>

#include "base/fatal.hpp"
#include "base/expected.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Two lines each holding `max_delay_ms` at the rate clamped to
// 8000..384000 Hz (48000 when not finite).
inline rk::expected<history::HistoryLayout, history::StorageError> stereo_lines_layout(double max_delay_ms,
                                                                                       double sample_rate) {
  const double fs = stereo::processor_rate_hz(static_cast<float>(sample_rate));
  const std::array<double, 2> ms{max_delay_ms, max_delay_ms};
  return history::history_layout_from_ms(ms, fs);
}

// The two lines of a stereo-pair layout; any other layout is a programming
// error and aborts.
inline std::array<history::HistoryBuffer, 2> alloc_stereo_lines(const history::HistoryLayout& layout) {
  if (layout.lengths.size() != 2) rk::fatal("stereo lines need a two-line layout");
  auto group = history::alloc_history_group(layout);
  return {std::move(group[0]), std::move(group[1])};
}

}  // namespace fx_core::studio
