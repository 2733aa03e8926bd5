/*
 * Synthesises short bass loops from note tables and blends one of them over live stereo audio.
 * Each loop is built by adding every note of a table into a buffer eight beats long, then
 * filtering, fading the ends, removing DC and scaling. All of that happens when the player is
 * built, because it allocates and computes several sines per sample. The mixing step afterwards
 * only reads the finished loops and moves the player's position, fade gain and current variant,
 * which carry over from one block to the next.
 */
#include "rumble-kiln-engine/service/render/riff.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace engine::service::render {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Articulations: 0 sustained finger note with vibrato, 1 muted ghost note,
// 2 thumb slap, 3 popped note, 4 picked note.
struct RiffNote {
  // Counted from the start of the loop, in beats; add_note skips a note that would begin at or
  // past the end of the buffer.
  float start_beats;
  float length_beats;
  float freq_hz;
  float gain;
  std::uint8_t articulation;
  // When set, the pitch starts at glide_from_hz and closes on freq_hz exponentially with a 36 ms
  // time constant: from 65.406 to 73.416 Hz it has reached about 70.5 Hz after 36 ms.
  bool glide = false;
  float glide_from_hz = 0.0f;
};

struct RiffVariant {
  float tempo_bpm;
  float lowpass_hz;
  std::span<const RiffNote> notes;
};

// Equal-tempered pitches, A = 440 Hz.
constexpr float kD1 = 36.708f, kE1 = 41.203f, kF1 = 43.654f, kFs1 = 46.249f, kG1 = 49.0f, kA1 = 55.0f, kAs1 = 58.270f,
                kB1 = 61.735f, kC2 = 65.406f, kD2 = 73.416f, kE2 = 82.407f, kD3 = 146.832f, kE3 = 164.814f,
                kG3 = 196.0f, kA3 = 220.0f;

constexpr RiffNote kVariant0[] = {
    {0.025f, 0.72f, kE1, 0.94f, 0},
    {0.8f, 0.17f, kB1, 0.30f, 1},
    {1.015f, 0.42f, kB1, 0.78f, 0},
    {1.525f, 0.88f, kD2, 0.92f, 0, true, kC2},
    {2.53f, 0.41f, kB1, 0.80f, 0},
    {3.015f, 0.42f, kA1, 0.76f, 0},
    {3.525f, 0.39f, kG1, 0.83f, 0},
    {4.015f, 0.74f, kC2, 0.90f, 0},
    {4.805f, 0.17f, kC2, 0.28f, 1},
    {5.02f, 0.41f, kE2, 0.86f, 0},
    {5.53f, 0.40f, kD2, 0.78f, 0},
    {6.02f, 0.43f, kB1, 0.81f, 0},
    {6.535f, 0.38f, kA1, 0.74f, 0},
    {7.02f, 0.42f, kG1, 0.77f, 0},
    {7.52f, 0.34f, kF1, 0.71f, 0, true, kFs1},
};

constexpr RiffNote kVariant1[] = {
    {0.0f, 0.42f, kE1, 0.98f, 2},  {0.5f, 0.17f, kE1, 0.34f, 1},  {0.75f, 0.36f, kE3, 0.88f, 3},
    {1.25f, 0.32f, kE1, 0.84f, 2}, {1.5f, 0.36f, kG1, 0.90f, 2},  {2.0f, 0.44f, kD3, 0.92f, 3},
    {2.5f, 0.17f, kA1, 0.32f, 1},  {2.75f, 0.35f, kA1, 0.88f, 2}, {3.25f, 0.34f, kG3, 0.85f, 3},
    {3.75f, 0.24f, kG1, 0.78f, 2}, {4.0f, 0.44f, kE1, 0.96f, 2},  {4.5f, 0.17f, kE1, 0.35f, 1},
    {4.75f, 0.36f, kE3, 0.90f, 3}, {5.25f, 0.36f, kB1, 0.86f, 2}, {5.75f, 0.32f, kA3, 0.84f, 3},
    {6.25f, 0.34f, kA1, 0.88f, 2}, {6.75f, 0.34f, kG1, 0.86f, 2}, {7.25f, 0.30f, kD3, 0.82f, 3},
    {7.6f, 0.28f, kFs1, 0.80f, 2},
};

constexpr RiffNote kVariant2[] = {
    {0.0f, 0.42f, kD1, 0.98f, 4},  {0.5f, 0.22f, kD1, 0.82f, 4},  {0.75f, 0.22f, kD1, 0.86f, 4},
    {1.0f, 0.44f, kF1, 0.92f, 4},  {1.5f, 0.44f, kG1, 0.90f, 4},  {2.0f, 0.42f, kD1, 0.96f, 4},
    {2.5f, 0.22f, kD1, 0.82f, 4},  {2.75f, 0.22f, kD1, 0.86f, 4}, {3.0f, 0.44f, kA1, 0.94f, 4},
    {3.5f, 0.40f, kG1, 0.88f, 4},  {4.0f, 0.42f, kD1, 0.98f, 4},  {4.5f, 0.22f, kD1, 0.84f, 4},
    {4.75f, 0.22f, kD1, 0.86f, 4}, {5.0f, 0.44f, kC2, 0.92f, 4},  {5.5f, 0.44f, kAs1, 0.90f, 4},
    {6.0f, 0.44f, kA1, 0.94f, 4},  {6.5f, 0.44f, kG1, 0.90f, 4},  {7.0f, 0.44f, kF1, 0.92f, 4},
    {7.5f, 0.36f, kE1, 0.86f, 4},
};

constexpr RiffVariant kVariants[kDemoRiffVariants] = {
    {90.0f, 3200.0f, kVariant0},
    {108.0f, 5600.0f, kVariant1},
    {132.0f, 4900.0f, kVariant2},
};

struct Partial {
  // Must be a whole number: the tone phase is wrapped at one turn, and only whole multiples of it
  // stay continuous across the wrap.
  double harmonic;
  double amplitude;
  // Exponential rate per second: 1.8 brings the partial down to 1/e after about 0.56 s, so higher
  // partials with larger rates die first and the note darkens.
  double decay;
};

// Per-articulation voicing; values above 4 play as the ghost note (1).
struct Voicing {
  double attack_s;
  double release_s;
  std::span<const Partial> partials;  // empty: the ghost-note body
  double partial_scale;
  double click_decay;
  double click_level;
};

constexpr Partial kFingerPartials[] = {{1, 1.0, 1.8},   {2, 0.58, 3.2},  {3, 0.28, 6.2}, {4, 0.14, 10.5},
                                       {5, 0.08, 16.0}, {6, 0.04, 22.0}, {7, 0.02, 28.0}};
constexpr Partial kSlapPartials[] = {{1, 0.92, 2.4}, {2, 0.7, 3.8},  {3, 0.46, 5.4},  {4, 0.34, 7.2},
                                     {5, 0.26, 9.6}, {6, 0.2, 12.0}, {7, 0.15, 15.0}, {9, 0.1, 19.0}};
constexpr Partial kPopPartials[] = {{1, 0.92, 2.4},         {2, 0.7, 3.8},         {3, 0.46 * 1.35, 5.4},
                                    {4, 0.34 * 1.35, 7.2},  {5, 0.26 * 1.35, 9.6}, {6, 0.2 * 1.35, 12.0},
                                    {7, 0.15 * 1.35, 15.0}, {9, 0.1 * 1.35, 19.0}};
constexpr Partial kPickPartials[] = {{1, 1.0, 2.2},   {2, 0.72, 3.6},  {3, 0.48, 5.2},  {4, 0.3, 7.6},
                                     {5, 0.22, 10.2}, {6, 0.16, 13.5}, {7, 0.12, 17.0}, {8, 0.08, 21.0}};

// Indexed directly by articulation, so the order here must follow the articulation numbers, and
// add_note's limit of 4 must follow the length.
constexpr Voicing kVoicings[] = {
    {0.006, 0.028, kFingerPartials, 0.58, 110.0, 0.22}, {0.004, 0.016, {}, 0.0, 110.0, 0.36},
    {0.0022, 0.028, kSlapPartials, 0.48, 140.0, 0.42},  {0.0014, 0.028, kPopPartials, 0.48, 180.0, 0.46},
    {0.0018, 0.020, kPickPartials, 0.5, 210.0, 0.32},
};

// The attack click sweeps downwards as t, in seconds, grows: a slap starts at 1000 Hz and settles
// towards 320 Hz. Finger and ghost notes tie the click to the note instead, ending at 1.9 times
// its pitch.
double click_freq_hz(std::uint8_t articulation, double t, double note_hz) {
  switch (articulation) {
    case 2: return 320.0 + 680.0 * std::exp(-t / 0.009);
    case 3: return 2100.0 + 1100.0 * std::exp(-t / 0.008);
    case 4: return 1450.0 + 820.0 * std::exp(-t / 0.006);
    default: return 55.0 * std::exp(-t / 0.012) + 1.9 * note_hz;
  }
}

// fmod keeps the sign of its argument, hence the extra turn for negative phases. Wrapping keeps
// the accumulated phase small, so its precision does not fall off over a long note.
double wrap_phase(double phase) {
  phase = std::fmod(phase, kTwoPi);
  return phase < 0.0 ? phase + kTwoPi : phase;
}

std::size_t round_frames(double x) { return static_cast<std::size_t>(std::round(x)); }

// Adds one note on top of what the buffer already holds, so overlapping notes sum; spb is seconds
// per beat and fs the sample rate.
void add_note(std::vector<double>& buffer, const RiffNote& note, double spb, double fs) {
  const std::size_t n = buffer.size();
  const std::size_t s = round_frames(note.start_beats * spb * fs);
  const std::size_t d = round_frames(note.length_beats * spb * fs);
  if (s >= n || d == 0) return;
  const std::uint8_t art = note.articulation > 4 ? 1 : note.articulation;
  const Voicing& voice = kVoicings[art];
  // The floors keep the ramps from collapsing at low rates: a pop's 1.4 ms attack is only 11
  // frames at 8000 Hz and becomes 16.
  const std::size_t a = std::max<std::size_t>(static_cast<std::size_t>(voice.attack_s * fs), 16);
  const std::size_t r = std::max<std::size_t>(static_cast<std::size_t>(voice.release_s * fs), 32);
  double tone_phase = 0.0;
  double click_phase = 0.0;
  // The release follows the written length rather than eating into it, so the note sounds for d +
  // r frames.
  for (std::size_t i = 0; i < d + r; ++i) {
    const double t = static_cast<double>(i) / fs;
    double envelope = 1.0;
    if (i < a) {
      envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(a));
    } else if (i >= d) {
      const double x = std::min(static_cast<double>(i - d) / static_cast<double>(r), 1.0);
      envelope = 0.5 + 0.5 * std::cos(std::numbers::pi * x);
    }
    double f = note.freq_hz;
    if (note.glide) f = note.freq_hz + (note.glide_from_hz - note.freq_hz) * std::exp(-t / 0.036);
    double vibrato = 0.0;
    // Vibrato of 0.45 % at about 5.2 Hz, held back for the first 140 ms and at full depth from 260
    // ms, so short notes hardly show it.
    if (art == 0) vibrato = 0.0045 * std::sin(32.67256 * t) * std::clamp((t - 0.14) / 0.12, 0.0, 1.0);
    // The phase is accumulated from the momentary frequency; computing it as frequency times t
    // would make it jump whenever glide or vibrato changes the pitch.
    tone_phase = wrap_phase(tone_phase + kTwoPi * f * (1.0 + vibrato) / fs);

    double body = 0.0;
    if (voice.partials.empty()) {
      body = (0.52 * std::sin(tone_phase) + 0.24 * std::sin(2.0 * tone_phase)) * std::exp(-28.0 * t);
    } else {
      for (const Partial& p : voice.partials) {
        body += std::sin(p.harmonic * tone_phase) * p.amplitude * std::exp(-p.decay * t);
      }
      body *= voice.partial_scale;
    }
    click_phase = wrap_phase(click_phase + kTwoPi * click_freq_hz(art, t, note.freq_hz) / fs);
    const double click = std::sin(click_phase) * std::exp(-voice.click_decay * t) * voice.click_level;
    // The modulo carries a tail that runs past the end round to the start of the loop, where it
    // would be heard on repeat.
    buffer[(s + i) % n] += envelope * (click + body) * note.gain;
  }
}

}  // namespace

std::vector<float> render_demo_riff(std::uint32_t sample_rate, unsigned variant) {
  const RiffVariant& v = kVariants[std::min(variant, kDemoRiffVariants - 1)];
  const double fs = static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000));
  const double spb = 60.0 / v.tempo_bpm;
  // Eight beats at 90 BPM and 48 kHz give 256000 frames. With the rate held at 8000 or more, even
  // the fastest table gives over 29000, which keeps n / 16 above the fade's lower limit of 16.
  const std::size_t n = round_frames(spb * 8.0 * fs);

  std::vector<double> buffer(n, 0.0);
  for (const RiffNote& note : v.notes) add_note(buffer, note, spb, fs);

  // 28 Hz high-pass then a one-pole low-pass at the corner; the first pass
  // only settles the state so that the loop joins without a click.
  const double c1 = std::exp(-kTwoPi * 28.0 / fs);
  const double c2 = std::exp(-kTwoPi * v.lowpass_hz / fs);
  double lp = 0.0, y = 0.0;
  // lp follows the content below 28 Hz, x - lp is what remains above it, and y smooths that. Both
  // states persist between calls, so samples must go through in order.
  auto step = [&](double x) {
    lp = lp * c1 + (1.0 - c1) * x;
    y = y + ((x - lp) - y) * (1.0 - c2);
    return y;
  };
  for (double x : buffer) step(x);
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = step(buffer[i]);

  // 8 ms raised-cosine fades at both ends.
  const std::size_t fade = std::clamp<std::size_t>(static_cast<std::size_t>(fs * 0.008), 16, n / 16);
  // The weight is 0 at j = 0, so the first and last samples both become zero; subtracting the mean
  // later shifts them equally and the join stays level.
  for (std::size_t j = 0; j < fade; ++j) {
    const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(fade));
    out[j] *= w;
    out[n - 1 - j] *= w;
  }

  // Remove DC and scale to a peak of 0.3.
  double mean = 0.0;
  for (double x : out) mean += x;
  mean /= static_cast<double>(n);
  // Starting above zero keeps the scaling from dividing by zero if the loop is silent.
  double peak = 1e-5;
  for (double x : out) peak = std::max(peak, std::abs(x - mean));
  std::vector<float> loop(n);
  for (std::size_t i = 0; i < n; ++i) loop[i] = static_cast<float>((out[i] - mean) * 0.3 / peak);
  return loop;
}

DemoRiff demo_riff_new(std::uint32_t sample_rate) {
  const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 8000);
  DemoRiff player;
  for (unsigned v = 0; v < kDemoRiffVariants; ++v) player.variants[v] = render_demo_riff(rate, v);
  // Linear gain change per frame for an 18 ms fade: 1/864 at 48 kHz.
  player.fade_step = static_cast<float>(1.0 / (static_cast<double>(rate) * 0.018));
  return player;
}

// Works in place on the caller's frames and allocates nothing. A change of variant restarts the
// loop from its beginning but leaves the fade gain where it was.
void demo_riff_mix(DemoRiff& player, fx_core::stereo::StereoFrame* frames, std::size_t count, bool playing,
                   unsigned variant) {
  const unsigned v = std::min(variant, kDemoRiffVariants - 1);
  if (v != player.current_variant) {
    player.current_variant = v;
    player.position = 0;
  }
  const std::vector<float>& loop = player.variants[v];
  // Stopped and fully faded out: the input passes through untouched.
  if ((!playing && player.fade_gain == 0.0f) || loop.empty() || count == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (playing) {
      player.fade_gain = std::min(player.fade_gain + player.fade_step, 1.0f);
    } else {
      player.fade_gain = std::max(player.fade_gain - player.fade_step, 0.0f);
      if (player.fade_gain == 0.0f) {
        // Rewinding only once the fade has finished means the next start plays from the top, while
        // resuming during the fade carries on from the same place. The rest of the block keeps its
        // input.
        player.position = 0;
        return;
      }
    }
    // Bends the linear gain into a raised cosine with flat ends: 0.25 becomes about 0.15, 0.5
    // stays 0.5, and 1 gives full weight.
    const float m = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * player.fade_gain));
    const float riff = loop[player.position];
    if (m >= 1.0f) {
      // Full gain: the riff replaces the input exactly.
      frames[i].left = riff;
      frames[i].right = riff;
    } else {
      frames[i].left += (riff - frames[i].left) * m;
      frames[i].right += (riff - frames[i].right) * m;
    }
    if (++player.position >= loop.size()) player.position = 0;
  }
}

}  // namespace engine::service::render
