// The pitch shifter (one per channel, an octave down) and the octave
// tracker on 1 s of 48 kHz stereo: a 55 Hz bass note, so the tracker holds
// it and synthesises its voices for most of the second.
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/bench_util.hpp"
#include "base/float_state.hpp"
#include "fx-core/pitch/octave_tracker.hpp"
#include "fx-core/pitch/pitch_shifter.hpp"

namespace {

constexpr std::size_t kFrames = 48000;

std::vector<float> bass_note() {
  std::vector<float> v(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    v[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 55.0 * static_cast<double>(i) / 48000.0));
  }
  return v;
}

void BM_pitch_shifter(benchmark::State& state) {
  namespace pt = fx_core::pitch;
  pt::PitchShifter left = pt::pitch_shifter_new(48000.0f);
  pt::PitchShifter right = pt::pitch_shifter_new(48000.0f);
  pt::pitch_shifter_set_semitones(left, -12.0f);
  pt::pitch_shifter_set_semitones(right, -12.0f);
  const std::vector<float> input = bass_note();
  std::vector<float> out(2 * kFrames);
  rk::FloatStateGuard ftz;  // as at the audio entry points
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      out[2 * i] = pt::pitch_shifter_process(left, input[i]);
      out[2 * i + 1] = pt::pitch_shifter_process(right, input[i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  bench::report_audio_rate(state, kFrames);
}

void BM_octave_tracker(benchmark::State& state) {
  namespace pt = fx_core::pitch;
  auto v = pt::octave_defaults();
  v[pt::kOctUpOne] = 0.5;
  pt::OctaveTracker t = pt::octave_new(v, 48000.0f);
  const std::vector<float> input = bass_note();
  std::vector<float> out(2 * kFrames);
  rk::FloatStateGuard ftz;  // as at the audio entry points
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      pt::octave_set_params(t, v);
      const fx_core::stereo::StereoFrame y = pt::octave_process(t, input[i], input[i]);
      out[2 * i] = y.left;
      out[2 * i + 1] = y.right;
    }
    benchmark::DoNotOptimize(out.data());
  }
  bench::report_audio_rate(state, kFrames);
}

}  // namespace

BENCHMARK(BM_pitch_shifter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_octave_tracker)->Unit(benchmark::kMillisecond);
