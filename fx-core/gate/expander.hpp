#pragma once
// The stereo downward expander (studio effect kind 19): a filtered
// sidechain into peak/RMS detectors, three gain computers (left, right and
// linked) with hysteresis and hold, stereo linking, an optional look-ahead
// delay of 96, 240 or 480 frames (the effect's latency, fixed at
// construction whatever the rate), sidechain listening and dry/wet.
//
// Parameter naming follows the effect's descriptors: "Release time" sets how
// fast the reduction grows, "Attack time" how fast it goes away again.
//
// Real time: construction allocates the look-ahead ring; set_params,
// process and reset never allocate. Values arrive clamped to their
// descriptor ranges (the graph's job). One owner, the graph's thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/filters/cut_filter_pair.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::gate {

// Values in descriptor order: threshold dBFS, ratio, knee dB, max
// attenuation dB, hysteresis dB, attack ms, hold ms, release ms, peak decay
// ms, peak/RMS blend, RMS time ms, sidechain low cut Hz, sidechain high cut
// Hz, stereo link, listen (0/1), dry/wet.
inline constexpr std::size_t kExpanderParamCount = 16;
using ExpanderValues = std::span<const double, kExpanderParamCount>;

// Entries of the look-ahead delay for a mode byte: 0, 96, 240 or 480 (modes
// above 3 read as 3).
std::size_t lookahead_length(std::uint8_t mode);

// A ring of {input left, input right, sidechain left, sidechain right}.
class LookaheadDelay {
 public:
  using Entry = std::array<float, 4>;
  explicit LookaheadDelay(std::uint8_t mode);
  // The entry pushed `length` calls before (the same entry for length 0).
  Entry push(const Entry& entry) {
    if (ring_.empty()) return entry;
    const Entry old = ring_[position_];
    ring_[position_] = entry;
    position_ = position_ + 1 == ring_.size() ? 0 : position_ + 1;
    return old;
  }
  std::size_t length() const { return ring_.size(); }
  void clear();

 private:
  std::vector<Entry> ring_;
  std::size_t position_ = 0;
};

struct ExpanderGainState {
  std::uint64_t countdown = 0;
  double target_db = 0.0;       // attenuation target
  double attenuation_db = 0.0;  // >= 0: that much gain reduction
  std::uint8_t open = 0;
  friend bool operator==(const ExpanderGainState&, const ExpanderGainState&) = default;
};

struct ExpanderGainSettings {
  double threshold_db = -40.0;
  double hysteresis_db = 4.0;
  double ratio = 3.0;
  double knee_db = 6.0;
  double max_attenuation_db = 30.0;
  double attack_coefficient = 1.0;   // how fast reduction goes away
  double release_coefficient = 1.0;  // how fast reduction grows
  std::uint64_t hold_length = 0;     // samples, look-ahead included
};

// One step of a gain computer on a detector level in dB.
void expander_gain_step(ExpanderGainState& state, const ExpanderGainSettings& settings, double level_db);

class Expander {
 public:
  Expander(ExpanderValues values, std::uint8_t lookahead_mode, double sample_rate_hz);

  // Every frame; re-derives only what changed, nothing when nothing did.
  void set_params(ExpanderValues values);
  stereo::StereoFrame process(float left, float right);
  // Frames in place, as `process` frame by frame. Frames:
  // min(left.size(), right.size()).
  void process_block(std::span<float> left, std::span<float> right);
  // Mono frames in place: each x becomes the left output of process(x, x),
  // and the state is the one those calls leave. While the right channel's
  // sidechain and detectors hold the left's values, only the left is
  // computed.
  void process_mono_block(std::span<float> samples);
  // Clears detectors, gain computers, sidechain and look-ahead; parameters
  // and coefficients stay.
  void reset();

  std::size_t latency() const { return lookahead_.length(); }
  // The effective attenuation per channel in dB (the meters).
  std::pair<float, float> attenuation_db() const;
  const ExpanderGainSettings& gain_settings() const { return gain_; }
  const ExpanderGainState& linked_state() const { return states_[2]; }

 private:
  static constexpr std::size_t kMonoChunk = 64;

  void derive(ExpanderValues values, bool all);
  // One stereo frame (`process`).
  stereo::StereoFrame frame(float left, float right);
  // Up to kMonoChunk mirrored mono frames in place, stage by stage.
  void mono_chunk(std::span<float> samples);
  bool channels_mirrored() const;
  // A detector level in dB, or a stand-in that every gain step treats as
  // the exact value (see open_level_ and closed_level_).
  double level_db(double level) const;
  void step_gain_computers(const double (&level_db)[2]);
  // The attenuation of channel 0 (1) from the computers and the link.
  double channel_attenuation(std::size_t c) const;
  // 10^(-a/20) (in single precision), remembering the last attenuation
  // asked for.
  double attenuation_gain(double attenuation_db);

  std::array<ExpanderGainState, 3> states_{};  // left, right, linked
  LookaheadDelay lookahead_;
  double sample_rate_hz_;
  filters::CutFilterPair sidechain_;
  std::array<double, 2> peak_{};
  std::array<double, 2> mean_square_{};
  ExpanderGainSettings gain_;
  double peak_decay_ = 0.0;
  double rms_coefficient_ = 1.0;
  dynamics::Smoother listen_;
  std::array<double, kExpanderParamCount> values_{};
  // While the channels are fully linked only the linked computer runs; the
  // per-channel ones take its state when the link loosens.
  bool per_channel_stale_ = false;
  // Levels at or above the open level are open with no attenuation target
  // whatever their exact dB value, and levels below the closed level are
  // closed with the maximum attenuation as target: neither needs its
  // logarithm.
  double open_level_ = 0.0;
  double closed_level_ = 0.0;
  double last_attenuation_db_ = 0.0;
  double last_gain_ = 1.0;
};

}  // namespace fx_core::gate
