#pragma once
// Plate reverb of the rack's reverb module and the graph's plate node: the
// mono input is pre-delayed, smeared by four allpass diffusers and fed into a
// tank of four recirculating lines (damping low-pass, DC blocker, modulated
// allpass each) mixed through a fixed 4x4 matrix scaled by the decay. Two
// output allpasses per side and a WetStage follow. Lengths are given for
// 48 kHz and scaled to the rate; all arithmetic is single precision.
//
// Real-time: every history is sized at construction; processing, setting and
// reset never allocate. Audio thread only.
#include <array>
#include <cstdint>
#include <span>

#include "base/expected.hpp"
#include "fx-core/delay/wet_stage.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::reverb {

inline constexpr const char* kPlateLayoutError = "reverb histories must have addressable storage layouts";

// Every length in samples at the layout's rate.
struct PlateLayout {
  double sample_rate = 48000.0;  // clamped to 8000..384000 (48000 when not finite)
  std::uint64_t predelay = 0;
  std::array<std::uint64_t, 4> input_diffusers{};
  std::array<std::uint64_t, 4> tank_allpass_base{};  // B_i; each history holds B_i + D + 1
  std::uint64_t modulation_depth = 0;                // D
  std::array<std::uint64_t, 4> tank_lines{};
  std::array<std::uint64_t, 2> output_allpasses{};  // per side: first, second
  std::array<float, 4> lfo_increments{};            // radians per sample

  std::uint64_t tank_allpass_history(std::size_t i) const { return tank_allpass_base[i] + modulation_depth + 1; }
  std::uint64_t total_samples() const;
  // 4 bytes per sample of every history; one allocation per history.
  history::StorageSize storage() const;
};

rk::expected<PlateLayout, history::StorageError> plate_reverb_layout(float sample_rate);

// The modulation offset of one tank allpass, max(round((sin(phase) + 1) / 2
// x depth), 0) in float arithmetic, for a phase that moves by at most `step`
// a frame. The sine is taken only when the value may have left the
// interval that rounds to the offset since it was last taken: the value
// moves at most depth / 2 x the phase's step a frame, and the float
// expression lies within 1e-5 of (sin + 1) / 2 x depth for depths up to 64
// (a sine a unit in the last place off, half a unit per operation), which
// the margin kept from the interval's ends covers many times over.
class LfoOffset {
 public:
  LfoOffset(float depth, float step);
  // The offset at this frame's phase (each call is one frame on).
  float at(float phase) {
    if (frames_ > 0) {
      --frames_;
      return offset_;
    }
    return look(phase);
  }
  // The next call takes the sine: the phase jumped.
  void restart() { frames_ = 0; }

 private:
  // Takes the sine at the phase and how long its offset holds.
  float look(float phase);

  float depth_;
  double per_frame_;  // the most the value moves in a frame
  float offset_ = 0.0f;
  std::uint32_t frames_ = 0;  // frames the offset holds without a look
};

class PlateReverb {
 public:
  explicit PlateReverb(const PlateLayout& layout);

  // Owner-set fields; each is stored clamped, and only when finite.
  void set_decay(float decay);                  // 0..0.999
  void set_mix(float mix);                      // 0..1
  void set_predelay_ms(float ms);               // 0..200
  void set_damping(float damping);              // 0..0.999, then the damping coefficient
  void set_diffusion(float input, float tank);  // 0..1 targets; jump before the first frame

  float decay() const { return decay_; }
  float damping() const { return damping_; }
  float damping_coefficient() const { return damping_coefficient_; }
  float mix() const { return mix_; }
  float predelay_ms() const { return predelay_ms_; }
  float input_diffusion() const { return input_diffusion_.current; }
  float tank_diffusion() const { return tank_diffusion_.current; }
  bool has_run() const { return has_run_; }
  const PlateLayout& layout() const { return layout_; }
  const history::HistoryBuffer& tank_line(std::size_t i) const { return lines_[i]; }
  delay::WetStage& wet_stage() { return wet_; }

  // One frame; returns the output pair.
  stereo::StereoFrame process(float left, float right);
  // process() on each frame of the two channels in place.
  void process_block(std::span<float> left, std::span<float> right);
  void reset();

 private:
  struct Glide {
    float current = 1.0f;
    float target = 1.0f;
    float step(float c) {
      current += (target - current) * c;
      return current;
    }
  };

  PlateLayout layout_;
  float rate_;
  history::HistoryBuffer predelay_;
  std::array<history::HistoryBuffer, 4> diffusers_;
  std::array<history::HistoryBuffer, 4> tank_allpasses_;
  std::array<history::HistoryBuffer, 4> lines_;
  std::array<history::HistoryBuffer, 4> outputs_;  // left first, left second, right first, right second
  std::array<float, 4> damping_state_{};
  std::array<float, 4> dc_state_{};
  std::array<float, 4> phase_{};
  std::array<LfoOffset, 4> offsets_;
  float damping_coefficient_ = 0.0f;
  float dc_coefficient_;
  Glide input_diffusion_;
  Glide tank_diffusion_;
  float diffusion_coefficient_;
  float decay_ = 0.8f;
  float damping_ = 0.4f;
  float mix_ = 0.3f;
  float predelay_ms_ = 20.0f;
  delay::WetStage wet_;
  bool has_run_ = false;
};

// Layout then build; an unaddressable layout is fatal (it cannot occur for
// rates up to 384000 Hz).
PlateReverb plate_reverb_new(float sample_rate);
inline PlateReverb plate_reverb_build(const PlateLayout& layout) { return PlateReverb(layout); }
inline void plate_reverb_set_damping(PlateReverb& p, float damping) { p.set_damping(damping); }
inline void plate_reverb_set_diffusion(PlateReverb& p, float input, float tank) { p.set_diffusion(input, tank); }
inline stereo::StereoFrame plate_reverb_process(PlateReverb& p, float l, float r) { return p.process(l, r); }
inline void plate_reverb_reset(PlateReverb& p) { p.reset(); }

}  // namespace fx_core::reverb
