#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "pitch-core/tuner/analyzer.hpp"
#include "pitch-core/tuner/fft.hpp"
#include "pitch-core/tuner/reading.hpp"
#include "tools/test-support/noise.hpp"

namespace pitch_core::tuner {
namespace {

double midi_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

std::vector<float> sine(double freq_hz, std::uint32_t rate, std::size_t n, double phase = 0.0, double amplitude = 0.1) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * freq_hz * static_cast<double>(i) / rate + phase));
  }
  return v;
}

std::vector<float> noise(std::size_t n, unsigned seed) { return test_signals::uniform_noise(n, seed, 0.3f); }

// What the analyser holds at each rate.
std::size_t buffered(std::uint32_t rate) { return kTunerBufferSamples * tuner_decimation_factor(rate); }

constexpr std::uint32_t kRates[] = {44100, 48000, 88200, 96000, 192000};

// In-tune open strings of a 4- or 5-string bass and C3 read the right note
// within a cent at every supported rate and phase: the low strings, which
// fit fewer than four periods into the spectrum's window, are refined over
// the longer buffer.
TEST(TunerPitch, InTuneStringsReadTheirNoteAtEveryRate) {
  const struct {
    int midi;
    float max_cents;
  } notes[] = {{23, 1.0f}, {24, 1.0f}, {28, 1.0f}, {33, 1.0f}, {38, 1.0f}, {43, 1.0f}, {48, 1.0f}};
  for (std::uint32_t rate : kRates) {
    for (const auto& note : notes) {
      for (double phase : {0.0, 0.7, 1.3, 2.9}) {
        const TunerReading r = tuner_detect(sine(midi_hz(note.midi), rate, buffered(rate), phase), rate);
        ASSERT_TRUE(r.has_note()) << rate << " midi " << note.midi;
        EXPECT_EQ(r.note.midi, note.midi) << rate;
        EXPECT_LE(std::abs(r.note.cents), note.max_cents) << rate << " midi " << note.midi << " phase " << phase;
        EXPECT_GT(r.note.confidence, 0.9f) << rate << " midi " << note.midi;
      }
    }
  }
}

TEST(TunerPitch, NoiseAndSilenceGiveNoNote) {
  for (std::uint32_t rate : kRates) {
    EXPECT_FALSE(tuner_detect(noise(buffered(rate), rate), rate).has_note()) << rate;
    EXPECT_FALSE(tuner_detect(std::vector<float>(buffered(rate), 0.0f), rate).has_note()) << rate;
  }
  const auto pitch = analyze_tuner_pitch(noise(8192, 3), 48000, TunerConfig{28, 420, 0.004, 0.0, 16384});
  ASSERT_TRUE(pitch.has_value());
  EXPECT_LT(pitch->confidence, 0.35);
  // Below the level floor of 0.004 RMS (a sine of 0.005 peak is 0.0035 RMS).
  EXPECT_FALSE(tuner_detect(sine(41.2034, 48000, 8192, 0.0, 0.005), 48000).has_note());
  EXPECT_FALSE(tuner_detect({}, 48000).has_note());
  EXPECT_FALSE(analyze_tuner_pitch(sine(100, 48000, 8192), 0, kTunerConfig).has_value());
}

TEST(TunerPitch, BlockMustHoldTwoPeriodsOfTheLowestNote) {
  // ceil(2 * 48000 / 28) = 3429 samples at 48 kHz.
  const std::vector<float> tone = sine(41.2034, 48000, 3429);
  EXPECT_TRUE(tuner_detect(tone, 48000).has_note());
  EXPECT_FALSE(tuner_detect(std::span<const float>(tone).last(3428), 48000).has_note());
}

TEST(TunerPitch, AnalysisRangeIsWiderThanTheReadingRange) {
  for (double hz : {29.0, 410.0}) {
    const std::vector<float> tone = sine(hz, 48000, 8192);
    const auto pitch = analyze_tuner_pitch(tone, 48000, kTunerConfig);
    ASSERT_TRUE(pitch.has_value()) << hz;
    EXPECT_NEAR(pitch->freq_hz, hz, 0.5);
    EXPECT_FALSE(tuner_detect(tone, 48000).has_note()) << hz;
  }
}

TEST(TunerPitch, E1ResultCarriesTextLevelAndConfidence) {
  const auto pitch = analyze_tuner_pitch(sine(41.2034, 48000, 8192), 48000, kTunerConfig);
  ASSERT_TRUE(pitch.has_value());
  EXPECT_EQ(pitch->note, "E1");
  EXPECT_NEAR(pitch->cents, 0.0, 2.0);
  EXPECT_NEAR(pitch->level, 0.1 / std::sqrt(2.0), 1e-3);
  EXPECT_GT(pitch->confidence, 0.99);
}

TEST(TunerNotes, NamesCentsAndLabels) {
  const struct {
    double hz;
    const char* text;
  } texts[] = {{440.0, "A4"}, {41.2034, "E1"}, {277.18, "C#4"}, {8.1758, "C-1"}, {5.0, "D#-2"}};
  for (const auto& t : texts) {
    EXPECT_EQ(tuner_note_and_cents(t.hz).first, t.text) << t.hz;
  }
  EXPECT_NEAR(tuner_note_and_cents(440.0 * std::pow(2.0, 0.1 / 12.0)).second, 10.0, 1e-9);
  EXPECT_EQ(tuner_note_and_cents(std::nan("")).first, "C-1");  // NaN reads as MIDI 0

  const struct {
    std::uint8_t midi;
    const char* label;
  } labels[] = {{0, "C-1"}, {127, "G9"}, {28, "E1"}, {61, "C\u266F4"}, {23, "B0"}};
  for (const auto& l : labels) {
    TunerNote n;
    n.midi = l.midi;
    EXPECT_EQ(tuner_note_label(n), l.label);
  }
}

TEST(TunerNotes, ReadingFromFrequency) {
  EXPECT_FALSE(tuner_reading_from(29.9f, 1.0f).has_note());
  EXPECT_FALSE(tuner_reading_from(400.5f, 1.0f).has_note());
  EXPECT_FALSE(tuner_reading_from(std::nanf(""), 1.0f).has_note());
  const TunerReading a = tuner_reading_from(110.0f, 2.0f);
  ASSERT_TRUE(a.has_note());
  EXPECT_EQ(a.note.midi, 45);
  EXPECT_NEAR(a.note.cents, 0.0f, 1e-3f);
  EXPECT_EQ(a.note.confidence, 1.0f);
  EXPECT_EQ(tuner_reading_from(110.0f, std::nanf("")).note.confidence, 0.0f);
  const TunerReading sharp = tuner_reading_from(static_cast<float>(110.0 * std::pow(2.0, 0.2 / 12.0)), 0.5f);
  EXPECT_NEAR(sharp.note.cents, 20.0f, 1e-2f);
}

TunerReading note(std::uint8_t midi) {
  TunerNote n;
  n.midi = midi;
  n.freq_hz = static_cast<float>(midi_hz(midi));
  return TunerReading::of(n);
}

TEST(TunerHoldRules, ChangesShowAtTheSecondSighting) {
  TunerHold hold;
  EXPECT_FALSE(tuner_hold_update(hold, note(28)).has_note());  // appears: first sighting
  EXPECT_EQ(tuner_hold_update(hold, note(28)).note.midi, 28);  // second: shown
  TunerReading e1_sharp = note(28);
  e1_sharp.note.cents = 7.0f;
  EXPECT_EQ(tuner_hold_update(hold, e1_sharp).note.cents, 7.0f);  // same note updates at once
  EXPECT_EQ(tuner_hold_update(hold, note(33)).note.midi, 28);     // stray A1
  EXPECT_EQ(tuner_hold_update(hold, note(28)).note.midi, 28);
  EXPECT_EQ(tuner_hold_update(hold, note(33)).note.midi, 28);
  EXPECT_EQ(tuner_hold_update(hold, note(33)).note.midi, 33);
  EXPECT_TRUE(tuner_hold_update(hold, TunerReading::none()).has_note());
  EXPECT_FALSE(tuner_hold_update(hold, TunerReading::none()).has_note());
}

TEST(TunerAnalyzerRuns, AnalysesEvery90msAndHoldsChanges) {
  constexpr std::int64_t ms = 1'000'000;
  TunerAnalyzer a = tuner_analyzer_new(0);
  const std::vector<float> e1 = sine(midi_hz(28), 48000, 8192);
  const std::vector<float> a1 = sine(midi_hz(33), 48000, 8192);
  tuner_analyze_at(a, e1, 50 * ms);  // under 90 ms: only appended
  EXPECT_EQ(a.buffer.size(), 8192u);
  EXPECT_EQ(a.last_analysis_ns, 0);
  tuner_analyze_at(a, {}, 90 * ms);
  EXPECT_FALSE(a.reading.has_note());  // first sighting
  tuner_analyze_at(a, {}, 180 * ms);
  ASSERT_TRUE(a.reading.has_note());
  EXPECT_EQ(tuner_note_label(a.reading.note), "E1");

  tuner_analyze_at(a, a1, 200 * ms);  // too soon
  EXPECT_EQ(a.reading.note.midi, 28);
  EXPECT_EQ(a.buffer.size(), 8192u);  // newest 8192 kept
  tuner_analyze_at(a, {}, 270 * ms);
  EXPECT_EQ(a.reading.note.midi, 28);
  tuner_analyze_at(a, {}, 360 * ms);
  EXPECT_EQ(a.reading.note.midi, 33);
}

// At 192 kHz the buffer keeps four times the samples, so a note shows.
TEST(TunerAnalyzerRuns, HighRateBufferKeepsTheAnalysedSpan) {
  constexpr std::int64_t ms = 1'000'000;
  TunerAnalyzer a = tuner_analyzer_new(0);
  a.sample_rate_hz = 192000;
  const std::vector<float> tone = sine(midi_hz(28), 192000, 40000);
  for (std::size_t i = 0; i < tone.size(); i += 512) {
    tuner_analyze_at(a, std::span<const float>(tone).subspan(i, std::min<std::size_t>(512, tone.size() - i)), 0);
  }
  EXPECT_EQ(a.buffer.size(), 4 * 8192u);
  tuner_analyze_at(a, {}, 90 * ms);
  tuner_analyze_at(a, {}, 180 * ms);
  ASSERT_TRUE(a.reading.has_note());
  EXPECT_EQ(a.reading.note.midi, 28);
  EXPECT_LE(std::abs(a.reading.note.cents), 2.0f);
}

}  // namespace
}  // namespace pitch_core::tuner
