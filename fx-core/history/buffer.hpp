#pragma once
// Single-precision delay-line rings shared by every delay-based effect.
//
// Delay convention: within one frame every read happens before the frame's
// write, so the sample at delay k (1 <= k <= length) was written k frames ago
// and lives at index (write_position - k) mod length. Delay 1 is the newest
// sample; delay == length is the oldest one, the slot about to be overwritten.
//
// Real-time: a ring is sized once at construction; writes, reads and clears
// never allocate. A ring belongs to one effect instance and one thread.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/fatal.hpp"
#include "base/expected.hpp"
#include "fx-core/history/storage.hpp"

namespace fx_core::history {

struct HistoryBuffer {
  std::vector<float> samples;        // fixed length, at least 1
  std::uint64_t length = 0;          // == samples.size()
  std::uint64_t write_position = 0;  // the slot the next write fills

  // Index of the sample at delay k; k <= length. Wraps by one conditional
  // addition instead of a division.
  std::uint64_t index_at(std::uint64_t k) const {
    return write_position >= k ? write_position - k : write_position + length - k;
  }
  // The sample at delay k (0 <= k <= length; 0 reads the slot at the write
  // position, which is the oldest sample until this frame's write).
  float at_delay(std::uint64_t k) const {
    if (k > length) [[unlikely]]
      rk::fatal("history read beyond the line's length: an effect did not clamp its delay");
    return samples[index_at(k)];
  }
};

// A zeroed ring of `length` samples (at least 1) with write position 0.
// Running out of memory here aborts.
HistoryBuffer alloc_history(std::uint64_t length);

// Stores x at the write position and advances it, wrapping at the length.
inline void history_write(HistoryBuffer& h, float x) {
  h.samples[h.write_position] = x;
  ++h.write_position;
  if (h.write_position == h.length) h.write_position = 0;
}

// All samples 0, write position 0.
void history_clear(HistoryBuffer& h);

// Length in samples of a ring holding a maximum delay of `ms` at `fs`:
// ceil(ms * fs * 0.001) + 3 (a negative or NaN product counts as 0). The 3
// extra samples are the cubic read's margin beyond the longest delay. A
// length of 2^61 or more (whose byte size would overflow) is an error.
rk::expected<std::uint64_t, StorageError> history_length_for_ms(double ms, double fs);

inline constexpr std::uint64_t kMaxHistoryLength = std::uint64_t{1} << 61;

// Storage plan of one effect instance, computed before it is built: the
// length of each of its rings in order (groups of 2, 4, 6 or 8 rings,
// concatenated), and the rate it was computed for.
struct HistoryLayout {
  std::vector<std::uint64_t> lengths;
  double sample_rate = 0.0;

  // Bytes of ring i (4 per sample).
  std::uint64_t bytes_of(std::size_t i) const { return lengths[i] * 4; }
  // Total bytes, and one allocation per ring with a non-zero length.
  StorageSize storage() const;
};

// A layout from per-ring lengths; any length of 2^61 or more fails.
rk::expected<HistoryLayout, StorageError> history_layout_from_lengths(std::span<const std::uint64_t> lengths,
                                                                      double sample_rate);
// A layout of rings each holding the given maximum delay in ms.
rk::expected<HistoryLayout, StorageError> history_layout_from_ms(std::span<const double> max_delays_ms,
                                                                 double sample_rate);

// One ring per layout entry, in order. Running out of memory aborts; rings
// already made are released first.
std::vector<HistoryBuffer> alloc_history_group(const HistoryLayout& layout);

}  // namespace fx_core::history
