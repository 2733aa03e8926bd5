#pragma once
// The rack chorus module's stereo stage: a StereoChorus and a smoothed
// stage mix (12 ms) that cross-fades between a dry pair and the chorus.
//
// Real-time: sized at construction; processing, setting and reset never
// allocate. Audio thread only.
#include <utility>

#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/modulation/stereo_chorus.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::modulation {

class ChorusStage {
 public:
  // At the rate clamped to 8000..384000 Hz (48000 when not finite), with the
  // stereo chorus on its default settings. A layout failure is fatal.
  explicit ChorusStage(float sample_rate);

  StereoChorus& chorus() { return chorus_; }
  const StereoChorus& chorus() const { return chorus_; }
  // Stage mix target (0 dry pair .. 1 chorus); before the first frame the
  // current value jumps too.
  void set_mix_target(double mix);
  double mix() const { return mix_.current; }
  bool started() const { return started_; }

  // One frame: the chorus runs on (chorus_l, chorus_r), and the result is
  // cross-faded with (dry_l, dry_r) by the stage mix.
  stereo::StereoFrame process_frame(float chorus_l, float chorus_r, float dry_l, float dry_r);
  void reset();

 private:
  StereoChorus chorus_;
  dynamics::Smoother mix_;
  bool started_ = false;
};

inline ChorusStage chorus_stage_new(float sample_rate) { return ChorusStage(sample_rate); }
inline void chorus_stage_reset(ChorusStage& s) { s.reset(); }
inline stereo::StereoFrame chorus_stage_process_frame(ChorusStage& s, float cl, float cr, float dl, float dr) {
  return s.process_frame(cl, cr, dl, dr);
}

}  // namespace fx_core::modulation
