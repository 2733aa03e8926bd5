#pragma once
// The prepared chain's meters, shared with the user interface.
//
// Written by the chain's thread after every chunk, read by any thread. Each
// field is a word written whole without a lock, so a reader sees each field
// either old or new and may see a mix of two consecutive chunks.
#include <algorithm>
#include <atomic>
#include <cstdint>

namespace engine::service::chain {

// Levels are dBFS (dB for gain reduction); -60 when the peak is 0, not finite
// or not positive. -60 is also the reset value.
inline constexpr float kMeterFloorDb = -60.0f;

// A plain copy of the meters.
struct ChainMeterReading {
  float octave_a = 0.0f;  // the octave module's first telemetry pair
  float octave_b = 0.0f;
  float envelope_a = 0.0f;  // the envelope module's second telemetry pair
  float envelope_b = 0.0f;
  float input_db = kMeterFloorDb;
  float output_db = kMeterFloorDb;
  float ceiling_db = kMeterFloorDb;  // true peak when the stage reports one
  float gain_reduction_db = 0.0f;
  bool clip = false;
  // RMS of the final output over about the last 300 ms (both channels),
  // dBFS with the same floor as the peaks.
  float output_rms_db = kMeterFloorDb;
  // The whole chain's delay in frames (modules and the output stage's
  // look-ahead), for the latency the program shows.
  std::uint32_t latency_frames = 0;

  friend bool operator==(const ChainMeterReading&, const ChainMeterReading&) = default;
};

struct ChainMeters {
  std::atomic<float> octave_a{0.0f};
  std::atomic<float> octave_b{0.0f};
  std::atomic<float> envelope_a{0.0f};
  std::atomic<float> envelope_b{0.0f};
  std::atomic<float> input_db{kMeterFloorDb};
  std::atomic<float> output_db{kMeterFloorDb};
  std::atomic<float> ceiling_db{kMeterFloorDb};
  std::atomic<float> gain_reduction_db{0.0f};
  std::atomic<bool> clip{false};
  std::atomic<float> output_rms_db{kMeterFloorDb};
  std::atomic<std::uint32_t> latency_frames{0};

  void store(const ChainMeterReading& r) {
    constexpr auto order = std::memory_order_relaxed;
    octave_a.store(r.octave_a, order);
    octave_b.store(r.octave_b, order);
    envelope_a.store(r.envelope_a, order);
    envelope_b.store(r.envelope_b, order);
    input_db.store(r.input_db, order);
    output_db.store(r.output_db, order);
    ceiling_db.store(r.ceiling_db, order);
    gain_reduction_db.store(r.gain_reduction_db, order);
    clip.store(r.clip, order);
    output_rms_db.store(r.output_rms_db, order);
    latency_frames.store(r.latency_frames, order);
  }

  ChainMeterReading load() const {
    constexpr auto order = std::memory_order_relaxed;
    return ChainMeterReading{octave_a.load(order),      octave_b.load(order),          envelope_a.load(order),
                             envelope_b.load(order),    input_db.load(order),          output_db.load(order),
                             ceiling_db.load(order),    gain_reduction_db.load(order), clip.load(order),
                             output_rms_db.load(order), latency_frames.load(order)};
  }
};

// The peak display's hold: the highest peak is held for kPeakHoldNs, then
// falls at kPeakFallDbPerSecond until the peak meets it again. Any thread.
struct PeakHold {
  float held_db = kMeterFloorDb;
  std::int64_t held_at_ns = 0;  // when the held value was last raised
  std::int64_t last_ns = 0;     // the previous update
};
inline constexpr std::int64_t kPeakHoldNs = 1'500'000'000;
inline constexpr float kPeakFallDbPerSecond = 20.0f;

// The value to show for `peak_db` at `now_ns`.
inline float peak_hold_update(PeakHold& hold, float peak_db, std::int64_t now_ns) {
  if (!(peak_db == peak_db)) peak_db = kMeterFloorDb;  // NaN reads as the floor
  if (now_ns - hold.held_at_ns > kPeakHoldNs && now_ns > hold.last_ns) {
    const float fall = kPeakFallDbPerSecond * static_cast<float>(now_ns - hold.last_ns) * 1e-9f;
    hold.held_db = std::max(kMeterFloorDb, hold.held_db - fall);
  }
  if (peak_db >= hold.held_db) {
    hold.held_db = peak_db;
    hold.held_at_ns = now_ns;
  }
  hold.last_ns = now_ns;
  return hold.held_db;
}

static_assert(std::atomic<float>::is_always_lock_free, "meter fields must be plain words");

}  // namespace engine::service::chain
