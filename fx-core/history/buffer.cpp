/*
 * Sizes and allocates zero-filled sample histories. Delays in milliseconds become lengths in
 * frames, a layout collects the lengths once their total size is checked, and alloc_history_group
 * turns the layout into buffers. Sizing problems come back as a StorageError before any sample
 * memory is allocated, whereas a bad length passed to alloc_history is fatal.
 */
#include "fx-core/history/buffer.hpp"

#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"

namespace fx_core::history {

HistoryBuffer alloc_history(std::uint64_t length) {
  if (length == 0 || length >= kMaxHistoryLength) rk::fatal("history length must be from 1 to below the maximum");
  HistoryBuffer h;
  h.samples.assign(static_cast<std::size_t>(length), 0.0f);
  h.length = length;
  h.write_position = 0;
  return h;
}

void history_clear(HistoryBuffer& h) {
  // Overwrites in place, so length and storage stay as they are.
  std::fill(h.samples.begin(), h.samples.end(), 0.0f);
  h.write_position = 0;
}

// 0.5 ms at 44100 Hz is 22.05 frames, rounded up to 23, plus 3 gives 26; a zero, negative or NaN
// product gives 3.
rk::expected<std::uint64_t, StorageError> history_length_for_ms(double ms, double fs) {
  double product = ms * fs * 0.001;
  if (!(product > 0.0)) product = 0.0;  // negative or NaN
  const double frames = std::ceil(product);
  // 2^61 - 3 frames or more would give a length of 2^61 or more.
  if (!(frames < static_cast<double>(kMaxHistoryLength - 3))) {
    return rk::unexpected(StorageError::CapacityOverflow);
  }
  return static_cast<std::uint64_t>(frames) + 3;
}

StorageSize HistoryLayout::storage() const {
  StorageSize s;
  for (const auto len : lengths) {
    s.bytes += len * 4;
    // Lengths 26, 0 and 100 give 504 bytes in 2 allocations.
    if (len != 0) ++s.allocations;
  }
  return s;
}

rk::expected<HistoryLayout, StorageError> history_layout_from_lengths(std::span<const std::uint64_t> lengths,
                                                                      double sample_rate) {
  HistoryLayout layout;
  layout.sample_rate = sample_rate;
  std::uint64_t total = 0;
  for (const auto len : lengths) {
    // Bounding each length first keeps `len * 4` from wrapping; the sum still needs its own check.
    if (len >= kMaxHistoryLength) return rk::unexpected(StorageError::CapacityOverflow);
    if (__builtin_add_overflow(total, len * 4, &total)) return rk::unexpected(StorageError::CapacityOverflow);
  }
  layout.lengths.assign(lengths.begin(), lengths.end());
  return layout;
}

rk::expected<HistoryLayout, StorageError> history_layout_from_ms(std::span<const double> max_delays_ms,
                                                                 double sample_rate) {
  std::vector<std::uint64_t> lengths;
  lengths.reserve(max_delays_ms.size());
  for (const double ms : max_delays_ms) {
    auto len = history_length_for_ms(ms, sample_rate);
    if (!len) return rk::unexpected(len.error());
    lengths.push_back(*len);
  }
  return history_layout_from_lengths(lengths, sample_rate);
}

std::vector<HistoryBuffer> alloc_history_group(const HistoryLayout& layout) {
  std::vector<HistoryBuffer> group;
  group.reserve(layout.lengths.size());
  // A zero length would be fatal in alloc_history; an empty buffer takes its place so group
  // indices match the layout.
  for (const auto len : layout.lengths) group.push_back(len == 0 ? HistoryBuffer{} : alloc_history(len));
  return group;
}

}  // namespace fx_core::history
