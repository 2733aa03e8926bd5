#pragma once
// Stereo feedback delay of the rack's delay module and the graph's echo
// node: a gliding delay time read with linear interpolation (double
// precision), a one-pole low-pass in the feedback path, three routings
// (independent, cross-feed, ping-pong), a left/right offset and a WetStage
// before the dry/wet mix.
//
// Real-time: both histories are sized at construction from the capacity;
// setting, processing and reset never allocate. Audio thread only.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/expected.hpp"
#include "fx-core/delay/wet_stage.hpp"
#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/history/buffer.hpp"

namespace fx_core::delay {

struct EchoSettings {
  double delay_ms = 350.0;
  double feedback = static_cast<double>(0.35f);
  double mix = 0.25;
  double feedback_lowpass_hz = 4500.0;
  double delay_time_constant_ms = 80.0;
  bool cross_feed = false;

  friend bool operator==(const EchoSettings&, const EchoSettings&) = default;
};

// Storage plan of one echo: a stereo pair of histories of `history_length`
// samples each.
struct EchoLayout {
  std::uint64_t history_length = 0;
  std::uint64_t bytes_per_history = 0;
  std::uint64_t bytes = 0;  // both histories
  std::uint64_t channels = 2;
  float sample_rate = 48000.0f;

  history::StorageSize storage() const { return {bytes, channels}; }
};

inline constexpr const char* kEchoLayoutError = "echo histories must have an addressable storage layout";

// Layout for a capacity of `capacity_ms` at `sample_rate` (raised to at
// least 1000 Hz): frames = ceil(max(C, 1) * r / 1000) in single precision,
// length = max(frames, 12) + 4. An unaddressable size is an error carrying
// kEchoLayoutError.
rk::expected<EchoLayout, std::string> echo_layout(float capacity_ms, float sample_rate);

class Echo {
 public:
  // Builds from a layout and applies `settings` with the smoothed values on
  // their targets.
  Echo(const EchoLayout& layout, const EchoSettings& settings);

  // Applies new settings; feedback, mix and the delay keep gliding (the delay
  // jumps while the echo has not run since construction or reset).
  void set_params(const EchoSettings& settings);
  // Applies them with feedback, mix and delay moved straight to the targets.
  void set_params_snapped(const EchoSettings& settings);
  // Left/right offset target in samples; a positive offset delays the right
  // side more. Sets the current offset too until the first processed frame.
  void set_offset_samples(double offset);
  void set_ping_pong(bool on) { ping_pong_ = on; }
  // Processes min(left, right) frames in place, as process_frame on each.
  void process(std::span<float> left, std::span<float> right);
  // One frame in place.
  void process_frame(float& left, float& right);
  void reset();

  WetStage& wet_stage() { return wet_; }
  double samples_per_ms() const { return samples_per_ms_; }
  std::uint64_t history_length() const { return length_; }
  double delay_samples() const { return delay_current_; }
  double delay_target_samples() const { return delay_target_; }
  double offset_samples() const { return offset_current_; }
  bool has_run() const { return has_run_; }
  const dynamics::Smoother& feedback() const { return feedback_; }
  const dynamics::Smoother& mix() const { return mix_; }

 private:
  // A read position: whole samples back and the fraction beyond.
  struct Tap {
    std::uint64_t whole;
    double fraction;
  };
  // Frames while nothing glides (see at_rest): the taps, gains and wet
  // stage stay as they are.
  void process_at_rest(std::span<float> left, std::span<float> right);
  // True when a frame changes no delay, offset, gain or wet-stage setting.
  bool at_rest() const;
  double next_delay() const;
  double next_offset() const;
  // The left and right taps at the current delay and offset.
  std::pair<Tap, Tap> taps() const;

  history::HistoryBuffer left_;
  history::HistoryBuffer right_;
  std::uint64_t length_;
  double rate_;
  double delay_current_ = 1.0;
  double delay_target_ = 1.0;
  double glide_ = 1.0;
  dynamics::Smoother feedback_;
  dynamics::Smoother mix_;
  double lowpass_ = 1.0;
  double lowpass_state_[2] = {0.0, 0.0};
  double samples_per_ms_;
  double offset_coefficient_;
  double offset_current_ = 0.0;
  double offset_target_ = 0.0;
  bool offset_started_ = false;
  WetStage wet_;
  bool cross_feed_ = false;
  bool ping_pong_ = false;
  bool has_run_ = false;
};

// An echo of `capacity_ms` at `sample_rate` with the default settings. A
// capacity too large to address is fatal.
Echo echo_new(float capacity_ms, float sample_rate);
inline Echo echo_build(const EchoLayout& layout, const EchoSettings& settings) { return Echo(layout, settings); }
inline void echo_set_params(Echo& e, const EchoSettings& s) { e.set_params(s); }
inline void echo_set_params_snapped(Echo& e, const EchoSettings& s) { e.set_params_snapped(s); }
inline void echo_process(Echo& e, std::span<float> left, std::span<float> right) { e.process(left, right); }
inline void echo_reset(Echo& e) { e.reset(); }

}  // namespace fx_core::delay
