/*
 * Tests a resonance suppressor from the bottom up: the plan that picks decimation and FFT size,
 * the storage charge, the clamped detection band, the analyser and finally the complete processor.
 * The analyser takes one frame at a time, spreads its work over many steps and returns a set of
 * four peaks on the frame where an analysis completes. The suppressor turns those peaks into four
 * notch slots with persistence, attack and release. Because completion frames depend on the rate
 * and not on the signal, the helpers can predict them and inspect the slots right after each
 * analysis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "fft-core/fft/prepared_fft.hpp"
#include "fx-core/studio/resonance_suppressor.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

using history::StorageError;
using history::StorageSize;

// A sum of sines (frequency Hz, amplitude) plus optional noise, the same on
// both channels.
struct Tone {
  double freq_hz;
  double amplitude;
};

// Each sample is computed from its absolute frame index, with no running phase. A run can
// therefore be repeated exactly, or continued from a later frame without a jump. Noise covers just
// the given number of frames and is silent afterwards, so that count must span the whole run if
// noise is wanted throughout.
class Signal {
 public:
  Signal(double rate, std::vector<Tone> tones, float noise_amplitude = 0.0f, std::size_t frames = 0)
      : rate_(rate), tones_(std::move(tones)), noise_(time_space_test::noise(frames, 7, noise_amplitude)) {}
  float at(std::size_t i) const {
    double x = i < noise_.size() ? noise_[i] : 0.0;
    for (const auto& t : tones_) x += t.amplitude * std::sin(2.0 * std::numbers::pi * t.freq_hz * i / rate_);
    return static_cast<float>(x);
  }

 private:
  double rate_;
  std::vector<Tone> tones_;
  std::vector<float> noise_;
};

// Amplitudes here are linear peak values: -12 dB is about 0.251 and -20 dB is 0.1.
double db_to_amplitude(double db) { return std::pow(10.0, db / 20.0); }

// The search is filled by position, so the order here must follow the fields of ResonanceSearch.
ResonanceSearch default_search() {
  const ResonanceSettings s;
  return {s.detection_low_hz, s.detection_high_hz, s.prominence_db, s.floor_dbfs, s.max_cut_db, s.notch_q};
}

TEST(StudioResonancePlan, decimation_and_fft_size_follow_the_rate) {
  struct Case {
    float rate;
    double analysis_rate;
    std::uint64_t decimation;
    std::uint64_t fft_size;
  };
  // The FFT size follows the analysis rate and not the input rate: 96 kHz divided by 2 analyses at
  // 48 kHz with 2048 points, while 192 kHz divided by 5 analyses at 38.4 kHz with 1024. A rate of
  // 1000 Hz is raised to 8000, and NaN falls back to 48000.
  const Case cases[] = {
      {8000.0f, 8000.0, 1, 256},    {44100.0f, 44100.0, 1, 2048},  {48000.0f, 48000.0, 1, 2048},
      {96000.0f, 48000.0, 2, 2048}, {192000.0f, 38400.0, 5, 1024}, {1000.0f, 8000.0, 1, 256},
      {NAN, 48000.0, 1, 2048},
  };
  for (const auto& c : cases) {
    const ResonancePlan p = resonance_plan(c.rate);
    EXPECT_EQ(p.analysis_rate_hz, c.analysis_rate) << c.rate;
    EXPECT_EQ(p.decimation, c.decimation) << c.rate;
    EXPECT_EQ(p.fft_size, c.fft_size) << c.rate;
  }
  // This is the width of one bin at 48 kHz, which the peak tests use as their frequency tolerance.
  EXPECT_DOUBLE_EQ(48000.0 / 2048.0, 23.4375);
}

TEST(StudioResonancePlan, storage_charge_counts_every_analyser_buffer) {
  struct Case {
    std::uint64_t n;
    StorageSize size;
  };
  // The charge is 44n + 16 + 2120 bytes plus 8 per swap pair. For n = 2048 there are 992 pairs, so
  // 90112 + 16 + 7936 + 2120 = 100184.
  const Case cases[] = {
      {2048, {100184, 10}},
      {256, {44 * 256 + 16 + 8 * 120 + 2120, 10}},
      {2, {44 * 2 + 16 + 2120, 9}},  // no swap pairs: one allocation fewer
  };
  for (const auto& c : cases) {
    const auto size = resonance_storage_size({48000.0, 1, c.n});
    ASSERT_TRUE(size.has_value()) << c.n;
    EXPECT_EQ(*size, c.size) << c.n;
  }
  // The swap-pair count used for the charge is the FFT's own.
  for (std::uint64_t n = 2; n <= 4096; n *= 2) {
    const std::uint64_t pairs = fft_core::fft::prepared_fft_table_sizes(n).swap_pairs;
    EXPECT_EQ(resonance_storage_size({48000.0, 1, n})->bytes, 44 * n + 16 + 8 * pairs + 2120) << n;
  }
  // Sizes must be powers of two from 2 up. A size of 2^60 has a valid shape, but 44 times it no
  // longer fits in 64 bits, so it reports overflow instead of wrapping to a small charge.
  EXPECT_EQ(resonance_storage_size({48000.0, 1, 1}).error(), StorageError::InvalidShape);
  EXPECT_EQ(resonance_storage_size({48000.0, 1, 48}).error(), StorageError::InvalidShape);
  EXPECT_EQ(resonance_storage_size({48000.0, 1, std::uint64_t{1} << 60}).error(), StorageError::CapacityOverflow);
}

TEST(StudioResonanceSettings, detection_band_is_clamped_for_the_rate) {
  struct Case {
    float rate;
    double low, high;
    double want_low, want_high;
  };
  // At 8 kHz the upper edge is held to 0.42 of the rate, 3360 Hz. Equal edges are separated by
  // lowering the low one a semitone, from 5000 to about 4719 Hz. The other rows hit the fixed
  // limits: the low edge stays within 90 to 10000 Hz, and the high edge is at least 300 Hz.
  const Case cases[] = {
      {8000.0f, 1400.0, 12500.0, 1400.0, 3360.0},
      {48000.0f, 5000.0, 5000.0, 5000.0 / 1.059463094359, 5000.0},
      {48000.0f, 50.0, 200.0, 90.0, 300.0},
      {48000.0f, 11000.0, 12500.0, 10000.0, 12500.0},
  };
  for (const auto& c : cases) {
    ResonanceSettings s;
    s.detection_low_hz = c.low;
    s.detection_high_hz = c.high;
    ResonanceSuppressor r(resonance_plan(c.rate), s, c.rate);
    EXPECT_DOUBLE_EQ(r.detection_low_hz(), c.want_low) << c.rate << " " << c.low;
    EXPECT_DOUBLE_EQ(r.detection_high_hz(), c.want_high) << c.rate << " " << c.high;
  }
  EXPECT_NEAR(5000.0 / 1.059463094359, 4719.4, 0.05);
}

// The frame (counted from 1) on which each of the first analyses completes.
std::vector<std::size_t> analysis_frames(float rate, std::size_t count) {
  ResonanceAnalyzer a(resonance_plan(rate), rate);
  const Signal sig(rate, {{2000.0, 0.25}});
  std::vector<std::size_t> frames;
  // The loop ends once enough analyses have completed, so it relies on the analyser finishing them
  // at this rate.
  for (std::size_t i = 0; frames.size() < count; ++i) {
    const float x = sig.at(i);
    if (a.step(x, x, default_search())) frames.push_back(i + 1);
  }
  return frames;
}

TEST(StudioResonanceAnalyzer, first_analysis_completes_after_one_frame_then_every_quarter) {
  struct Case {
    float rate;
    std::size_t first;
    std::size_t hop;
  };
  // 48 kHz: the hop falls due at frame 2048, 64 copy steps, 96 transform steps.
  const Case cases[] = {{48000.0f, 2207, 512},
                        {44100.0f, 2207, 512},
                        {96000.0f, 4414, 1024},
                        {8000.0f, 272, 64},
                        {192000.0f, 5495, 1280}};
  // The first copy step runs on the due frame itself, so 48 kHz gives 2048 + 64 + 96 - 1 = 2207.
  // Decimation stretches the schedule: at 96 kHz it doubles to 4414. The hop is a quarter of the
  // FFT size times the decimation, for example 1024 / 4 * 5 = 1280 at 192 kHz.
  for (const auto& c : cases) {
    const auto frames = analysis_frames(c.rate, 3);
    EXPECT_EQ(frames[0], c.first) << c.rate;
    EXPECT_EQ(frames[1] - frames[0], c.hop) << c.rate;
    EXPECT_EQ(frames[2] - frames[1], c.hop) << c.rate;
  }
}

// The peaks of the first analysis of a steady signal.
ResonancePeaks first_peaks(float rate, const Signal& sig, const ResonanceSearch& search) {
  ResonanceAnalyzer a(resonance_plan(rate), rate);
  for (std::size_t i = 0;; ++i) {
    const float x = sig.at(i);
    if (auto p = a.step(x, x, search)) return *p;
  }
}

TEST(StudioResonanceAnalyzer, a_full_scale_sine_reads_about_zero_db) {
  ResonanceAnalyzer a(resonance_plan(48000.0f), 48000.0f);
  // A tone centred on a bin avoids the level loss of one lying between two bins, which would spoil
  // the 0 dB reading.
  const Signal sig(48000.0, {{3000.0, 1.0}});  // exactly bin 128
  for (std::size_t i = 0;; ++i) {
    const float x = sig.at(i);
    // The right channel is silent, so the reading also shows that a tone on one side is not
    // lowered by averaging the channels.
    if (a.step(x, 0.0f, default_search())) break;
  }
  EXPECT_NEAR(10.0 * std::log10(a.power()[128]), 0.0, 0.05);
}

TEST(StudioResonanceAnalyzer, prominent_sine_is_a_peak_and_noise_is_not) {
  const double a12 = db_to_amplitude(-12.0);
  const float n50 = static_cast<float>(db_to_amplitude(-50.0) * std::sqrt(3.0));  // uniform: rms = a / sqrt 3
  // The 4096 noise frames reach past frame 2207, where the first analysis completes, so the
  // spectrum sees noise throughout.
  const auto with_sine = first_peaks(48000.0f, Signal(48000.0, {{2000.0, a12}}, n50, 4096), default_search());
  EXPECT_NEAR(with_sine[0].freq_hz, 2000.0, 23.4375);
  EXPECT_DOUBLE_EQ(with_sine[0].cut_db, 10.0);
  // Unused peak entries are marked by a cut of 0.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(with_sine[i].cut_db, 0.0);

  for (const double noise_db : {-50.0, -20.0, -6.0}) {
    const float amp = static_cast<float>(db_to_amplitude(noise_db) * std::sqrt(3.0));
    const auto peaks = first_peaks(48000.0f, Signal(48000.0, {}, amp, 4096), default_search());
    for (const auto& p : peaks) EXPECT_EQ(p.cut_db, 0.0) << noise_db;
  }

  // A sine outside the detection band or below the floor is ignored.
  for (const Tone t : {Tone{800.0, a12}, Tone{7000.0, a12}, Tone{2000.0, db_to_amplitude(-55.0)}}) {
    const auto peaks = first_peaks(48000.0f, Signal(48000.0, {t}), default_search());
    for (const auto& p : peaks) EXPECT_EQ(p.cut_db, 0.0) << t.freq_hz;
  }
}

TEST(StudioResonanceAnalyzer, cut_scales_with_level_above_floor_and_keeps_the_strongest_four) {
  // Near the floor the cut fades: 6 dB above a -48 dB floor halves it.
  const auto faded = first_peaks(48000.0f, Signal(48000.0, {{2000.0, db_to_amplitude(-42.0)}}), default_search());
  EXPECT_NEAR(faded[0].cut_db, 5.0, 0.25);

  // Five tones: the weakest is left out, and peaks closer than the spacing
  // collapse to the stronger one.
  const Signal five(48000.0, {{1500.0, 0.1}, {2300.0, 0.1}, {3100.0, 0.1}, {3900.0, 0.1}, {4700.0, 0.005}});
  const auto peaks = first_peaks(48000.0f, five, default_search());
  int kept = 0;
  for (const auto& p : peaks) {
    EXPECT_GT(p.cut_db, 0.0);
    EXPECT_GT(std::fabs(p.freq_hz - 4700.0), 50.0);
    kept += p.cut_db > 0.0;
  }
  EXPECT_EQ(kept, 4);

  // The tones are 40 Hz apart, less than two bins of 23.4 Hz.
  const Signal close(48000.0, {{2000.0, 0.1}, {2040.0, 0.02}});
  const auto one = first_peaks(48000.0f, close, default_search());
  EXPECT_NEAR(one[0].freq_hz, 2000.0, 23.4375);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(one[i].cut_db, 0.0);
}

TEST(StudioResonanceAnalyzer, decimated_analysis_rejects_aliases) {
  // At 96 kHz the analysis runs at 48 kHz behind a lowpass at 18720 Hz: a
  // 46 kHz tone would alias onto 2 kHz without it.
  const auto real = first_peaks(96000.0f, Signal(96000.0, {{2000.0, 0.25}}), default_search());
  EXPECT_NEAR(real[0].freq_hz, 2000.0, 23.4375);
  EXPECT_GT(real[0].cut_db, 0.0);
  const auto alias = first_peaks(96000.0f, Signal(96000.0, {{46000.0, 0.5}}), default_search());
  for (const auto& p : alias) EXPECT_EQ(p.cut_db, 0.0);
}

// Runs a suppressor over a signal and records the slots' state right after
// every completed analysis.
struct Rendered {
  std::vector<std::array<ResonanceNotch, 4>> after_analysis;
  std::vector<float> left;
};

// The suppressor must have processed exactly `from` frames since construction or reset, because
// the completion frames are counted from there. Snapshots are taken after frame 2207 and then
// every 512 frames at 48 kHz. The schedule comes from a separate analyser, which leaves the
// suppressor under test untouched.
Rendered run(ResonanceSuppressor& r, const Signal& sig, std::size_t frames, float rate, std::size_t from = 0) {
  Rendered out;
  const auto schedule = analysis_frames(rate, 1);
  const std::size_t hop = resonance_plan(rate).fft_size / 4 * resonance_plan(rate).decimation;
  for (std::size_t i = from; i < from + frames; ++i) {
    const float x = sig.at(i);
    out.left.push_back(r.process(x, x).left);
    if (i + 1 >= schedule[0] && (i + 1 - schedule[0]) % hop == 0) out.after_analysis.push_back(r.notches());
  }
  return out;
}

TEST(StudioResonanceSuppressor, steady_resonance_is_cut_from_the_third_analysis) {
  const float n50 = static_cast<float>(db_to_amplitude(-50.0) * std::sqrt(3.0));
  const Signal sig(48000.0, {{2000.0, db_to_amplitude(-12.0)}}, n50, 48000);
  ResonanceSuppressor r(resonance_plan(48000.0f), ResonanceSettings{}, 48000.0f);
  const Rendered out = run(r, sig, 6000, 48000.0f);
  ASSERT_GE(out.after_analysis.size(), 4u);
  // Depth is the fraction of the resonance removed, so a 10 dB cut is 1 - 0.316 = 0.684.
  const double want = 1.0 - std::pow(10.0, -10.0 / 20.0);
  for (std::size_t a = 0; a < 4; ++a) {
    const auto& slot = out.after_analysis[a][0];
    EXPECT_NEAR(slot.target_freq_hz, 2000.0, 23.4375) << a;
    // Persistence starts at 0 and grows by one hop, 512 frames or 10.67 ms, per analysis. The
    // third analysis reaches 21.33 ms, and that is where the cut first appears.
    EXPECT_NEAR(slot.persistence_ms, a * 250.0 / 23.4375, 1e-9) << a;
    EXPECT_EQ(slot.target_depth, a < 2 ? 0.0 : want) << a;
    for (std::size_t s = 1; s < 4; ++s) EXPECT_EQ(out.after_analysis[a][s].target_freq_hz, 0.0);
  }

  // With no persistence the first analysis already cuts.
  ResonanceSettings immediate;
  immediate.persistence_ms = 0.0;
  ResonanceSuppressor fast(resonance_plan(48000.0f), immediate, 48000.0f);
  // 2300 frames hold a single analysis, completed at 2207, since the next would end at 2719.
  EXPECT_EQ(run(fast, sig, 2300, 48000.0f).after_analysis[0][0].target_depth, want);
}

// The start index must lie below the vector's size, as the sum is divided by the number of
// remaining samples.
double rms_of(const std::vector<float>& v, std::size_t from) {
  double e = 0.0;
  for (std::size_t i = from; i < v.size(); ++i) e += double(v[i]) * v[i];
  return std::sqrt(e / double(v.size() - from));
}

TEST(StudioResonanceSuppressor, the_cut_lowers_the_resonance_by_about_the_cut) {
  ResonanceSuppressor r(resonance_plan(48000.0f), ResonanceSettings{}, 48000.0f);
  const Signal sig(48000.0, {{2000.0, db_to_amplitude(-12.0)}});
  const Rendered out = run(r, sig, 24000, 48000.0f);
  const double in_rms = db_to_amplitude(-12.0) / std::sqrt(2.0);
  // The first half is skipped because cutting cannot begin before the third analysis at frame
  // 3231, and the attack needs time after that.
  EXPECT_NEAR(20.0 * std::log10(rms_of(out.left, 12000) / in_rms), -10.0, 1.0);
}

TEST(StudioResonanceSuppressor, noise_alone_is_never_cut) {
  const Signal sig(48000.0, {}, 0.5f, 48000);
  ResonanceSuppressor r(resonance_plan(48000.0f), ResonanceSettings{}, 48000.0f);
  for (const auto& notches : run(r, sig, 48000, 48000.0f).after_analysis) {
    // The target is checked rather than the smoothed depth, so even a cut requested for one
    // analysis and barely heard would fail.
    for (const auto& slot : notches) EXPECT_EQ(slot.target_depth, 0.0);
  }
}

TEST(StudioResonanceSuppressor, mix_and_listen_blend_input_and_removed_part) {
  const Signal sig(48000.0, {{2000.0, 0.25}, {3300.0, 0.2}}, 0.01f, 9000);
  // Each call builds a new suppressor with no persistence, so the runs share one schedule and
  // their outputs can be compared frame by frame.
  auto with = [&](double mix, double listen) {
    ResonanceSettings s;
    s.parallel_mix = mix;
    s.difference_listen = listen;
    s.persistence_ms = 0.0;
    ResonanceSuppressor r(resonance_plan(48000.0f), s, 48000.0f);
    return run(r, sig, 9000, 48000.0f).left;
  };
  const auto dry = with(0.0, 0.0);
  for (std::size_t i = 0; i < dry.size(); ++i) ASSERT_EQ(dry[i], sig.at(i)) << i;  // bit-exact

  // Wet plus the removed part gives the input back; the cut is audible.
  const auto wet = with(1.0, 0.0);
  const auto removed = with(1.0, 1.0);
  double removed_energy = 0.0;
  for (std::size_t i = 0; i < wet.size(); ++i) {
    ASSERT_NEAR(wet[i] + removed[i], sig.at(i), 1e-6) << i;
    removed_energy += double(removed[i]) * removed[i];
  }
  EXPECT_GT(removed_energy, 1.0);
  // Half mix removes half as much.
  const auto half = with(0.5, 1.0);
  // The 2 kHz tone repeats every 24 frames and 97 is 4 * 24 + 1, so successive checks move through
  // its phase instead of hitting the same point each time.
  for (std::size_t i = 4000; i < half.size(); i += 97) EXPECT_NEAR(half[i], 0.5f * removed[i], 1e-6f);
}

TEST(StudioResonanceSuppressor, fifth_resonance_waits_for_a_fast_released_slot) {
  // Four tones 6 dB above the floor (cut 5 dB), then a louder fifth (cut 10 dB).
  const double weak = db_to_amplitude(-42.0);
  const std::vector<Tone> four = {{1500.0, weak}, {2300.0, weak}, {3100.0, weak}, {3900.0, weak}};
  std::vector<Tone> five = four;
  five.push_back({4700.0, db_to_amplitude(-12.0)});
  ResonanceSettings s;
  s.persistence_ms = 0.0;
  ResonanceSuppressor r(resonance_plan(48000.0f), s, 48000.0f);
  run(r, Signal(48000.0, four), 19200, 48000.0f);
  // A 5 dB cut aims at a depth of about 0.44, so 0.2 shows that all four slots are well engaged
  // and none is free for the fifth tone.
  for (const auto& slot : r.notches()) EXPECT_GT(slot.depth, 0.2);

  // The same suppressor continues at frame 19200, which keeps the four weak tones in phase and the
  // snapshots aligned with its analyses.
  const Rendered after = run(r, Signal(48000.0, five), 9600, 48000.0f, 19200);
  // These keep the index of the first analysis at which a slot was marked for release and of the
  // first at which a slot moved to 4700 Hz.
  std::optional<std::size_t> marked, taken;
  for (std::size_t a = 0; a < after.after_analysis.size(); ++a) {
    for (const auto& slot : after.after_analysis[a]) {
      if (slot.release && !marked) marked = a;
      if (std::fabs(slot.target_freq_hz - 4700.0) < 23.4375 && !taken) taken = a;
    }
  }
  ASSERT_TRUE(marked.has_value());
  ASSERT_TRUE(taken.has_value());
  EXPECT_GT(*taken, *marked);
  // Fast release (2.5 ms) frees the slot within a few analyses; the normal
  // 100 ms release would take most of a second.
  EXPECT_LE(*taken - *marked, 3u);
}

TEST(StudioResonanceSuppressor, reset_restarts_the_analysis_and_frees_slots) {
  ResonanceSettings s;
  s.persistence_ms = 0.0;
  ResonanceSuppressor r(resonance_plan(48000.0f), s, 48000.0f);
  const Signal sig(48000.0, {{2000.0, 0.25}});
  // With no persistence the cut starts after frame 2207, so the compared output includes filtered
  // audio and not just the untouched start.
  const Rendered first = run(r, sig, 4000, 48000.0f);
  r.reset();
  for (const auto& slot : r.notches()) EXPECT_EQ(slot.target_freq_hz, 0.0);
  const Rendered again = run(r, sig, 4000, 48000.0f);
  EXPECT_EQ(first.left, again.left);
}

TEST(StudioResonanceSuppressor, processing_settings_and_reset_do_not_allocate) {
  ResonanceSuppressor r(resonance_plan(96000.0f), ResonanceSettings{}, 96000.0f);
  // The signal owns vectors, so it is built before the guarded block.
  const Signal sig(96000.0, {{2000.0, 0.25}, {3000.0, 0.2}});
  ResonanceSettings other;
  other.notch_q = 20.0;
  other.attack_ms = 3.0;
  EXPECT_REALTIME_SAFE({
    for (std::size_t i = 0; i < 12000; ++i) {
      // Settings are passed in on each frame and change halfway. At 96 kHz analyses complete from
      // frame 4414 on, every 1024 frames, so some fall on both sides of the change.
      r.set_params(i < 6000 ? ResonanceSettings{} : other);
      const float x = sig.at(i);
      // The channels have opposite signs, so a plain mono sum of them would be silence.
      r.process(x, -x);
    }
    r.reset();
  });
}

}  // namespace
}  // namespace fx_core::studio
