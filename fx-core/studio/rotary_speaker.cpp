/*
 * Simulates rotating drum and horn sources heard by two microphones. In each frame both rotors
 * first glide their speed and write their angle into histories; the geometry solve then searches
 * those histories for the angle at emission and returns a delay and a directivity for the four
 * rotor and microphone pairs. Each channel then reads its band histories at those delays, writes
 * the newly split bands, weights the sum and low-passes it. Setting parameters stores targets and
 * derived coefficients, while the gliding itself happens per sample. A reset must follow the first
 * parameter set, since it copies the target speeds into the rotors.
 */
#include "fx-core/studio/rotary_speaker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "base/fatal.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {

namespace {

constexpr double kSpeedOfSoundMps = 343.0;
constexpr double kHornRadiusM = 0.17;
// Together with the horn radius, the larger of the two radii, this sizes the histories: (0.17 +
// 2.4) / 343 s is about 7.49 ms, or roughly 360 samples at 48000 Hz. Raising it here is needed
// before a larger microphone distance can be read without clamping.
constexpr double kMaxMicDistanceM = 2.4;
// The longest source-to-microphone delay the histories hold, in ms.
constexpr double kLongestDelayMs = (kHornRadiusM + kMaxMicDistanceM) / kSpeedOfSoundMps * 1000.0;
// A fixed count instead of a convergence test keeps the cost of a frame constant.
constexpr int kGeometryIterations = 3;

// 1 - 10^(-1000 / (ms x rate)): the speed covers 90 % of a change in `ms`.
double glide_coefficient(double ms, double rate) { return 1.0 - std::pow(10.0, -1000.0 / (ms * rate)); }

// The reads stay inside the sized histories by construction (mic distance
// and radius bounded by their ranges); the clamps only keep a stray value
// from reading outside them.
float read_linear(const history::HistoryBuffer& h, double d) {
  return history::history_read_linear(h, std::clamp(d, 1.0, static_cast<double>(h.length) - 1.0));
}
float read_cubic(const history::HistoryBuffer& h, double d) {
  // The upper bound is one sample lower than for the linear read because a cubic also needs
  // neighbours outside the pair around d.
  return history::history_read_cubic(h, std::clamp(d, 1.0, static_cast<double>(h.length) - 2.0));
}

// Both angle histories take the first two layout lengths, which works because the layout asks for
// the same duration four times. Speed stays 0 until a target is set and clear_rotor copies it.
RotaryRotor rotor_new(const history::HistoryLayout& layout, double radius_m, double floor, double angle_factor,
                      double phase_offset) {
  RotaryRotor r{history::alloc_history(layout.lengths[0]), history::alloc_history(layout.lengths[1])};
  r.radius_m = radius_m;
  r.directivity_floor = floor;
  r.angle_factor = angle_factor;
  r.phase_offset = phase_offset;
  return r;
}

// Jumps the speed to the target, so no glide is heard after a reset; targets must be set
// beforehand.
void clear_rotor(RotaryRotor& r) {
  history::history_clear(r.cos_history);
  history::history_clear(r.sin_history);
  r.phase = 0.0;
  r.speed_hz = r.target_hz;
}

}  // namespace

// Values are assigned by position, so the field order of the struct and the descriptor order must
// change together.
RotarySpeakerSettings rotary_speaker_settings_from(std::span<const double> v) {
  return RotarySpeakerSettings{v[0], v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],
                               v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]};
}

rk::expected<history::HistoryLayout, history::StorageError> rotary_speaker_layout(float sample_rate_hz) {
  const double ms[4] = {kLongestDelayMs, kLongestDelayMs, kLongestDelayMs, kLongestDelayMs};
  return history::history_layout_from_ms(ms, stereo::processor_rate_hz(sample_rate_hz));
}

namespace {

// The fixed-point iteration for N independent (rotor, microphone) pairs in
// lockstep, so that their dependency chains overlap.
template <std::size_t N>
std::array<RotaryGeometry, N> geometry_batch(const std::array<const RotaryRotor*, N>& rotors,
                                             const std::array<std::array<double, 2>, N>& mics, double a, double k) {
  // t is the delay estimate in samples. It starts at the distance to the rotor's centre, and each
  // pass looks up the angle that far back, then recomputes the distance from it.
  std::array<double, N> t, c, dist;
  t.fill(a * k);
  for (int i = 0; i < kGeometryIterations; ++i) {
    for (std::size_t j = 0; j < N; ++j) {
      // The rotor's direction when the sound now arriving left it.
      const double ux = read_linear(rotors[j]->cos_history, t[j] + 1.0);
      // The current angle is already written when this runs, whereas audio is read before its
      // write. The extra 1.0 makes both delays point at the same past frame.
      const double uy = read_linear(rotors[j]->sin_history, t[j] + 1.0);
      const double r = rotors[j]->radius_m;
      // The dot product of two unit vectors is the cosine between them; the clamp absorbs rounding
      // and interpolation error and keeps the root's argument from going negative. By the law of
      // cosines, a = 0.62 and r = 0.17 give 0.45 m with the horn facing the microphone and 0.79 m
      // facing away.
      c[j] = std::clamp(ux * mics[j][0] + uy * mics[j][1], -1.0, 1.0);
      dist[j] = std::sqrt(r * r + a * a - 2.0 * a * r * c[j]);
      t[j] = dist[j] * k;
    }
  }
  std::array<RotaryGeometry, N> out;
  for (std::size_t j = 0; j < N; ++j) {
    const double r = rotors[j]->radius_m;
    // The quotient is the cosine between the rotor's outward direction and the line from source to
    // microphone, mapped to 0..1 and squared below. With a floor of 0.24, facing gives 1, side-on
    // 0.76 x 0.25 + 0.24 = 0.43 and facing away 0.24.
    const double dir = ((a * c[j] - r) / dist[j] + 1.0) * 0.5;
    const double floor = rotors[j]->directivity_floor;
    out[j] = {dist[j] * k, (1.0 - floor) * dir * dir + floor};
  }
  return out;
}

}  // namespace

// Runs the same solve as process for one pair without changing state, so after a frame it
// reproduces that frame's geometry for the same arguments.
RotaryGeometry rotary_geometry(const RotaryRotor& rotor, std::array<double, 2> mic, double a, double k) {
  return geometry_batch<1>({&rotor}, {mic}, a, k)[0];
}

RotarySpeaker::RotarySpeaker(float sample_rate_hz, const RotarySpeakerSettings& settings)
    : rate_(stereo::processor_rate_hz(sample_rate_hz)) {
  const auto layout = rotary_speaker_layout(rate_);
  if (!layout) rk::fatal("rotary speaker storage at a clamped rate");
  for (std::size_t ch = 0; ch < 2; ++ch) {
    channels_[ch].drum = history::alloc_history(layout->lengths[2 * ch]);
    channels_[ch].horn = history::alloc_history(layout->lengths[2 * ch + 1]);
    channels_[ch].crossover = crossover_new(rate_);
  }
  // The higher floor makes the drum less directional than the horn, and the quarter-cycle offset
  // starts it at right angles to it.
  drum_ = rotor_new(*layout, 0.14, 0.62, -2.0 * std::numbers::pi, 0.25);
  horn_ = rotor_new(*layout, kHornRadiusM, 0.24, 2.0 * std::numbers::pi, 0.0);
  // NaN equals nothing, so the first set_params passes its early return and derives every
  // coefficient.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  applied_ = {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  set_params(settings);
  reset();
}

void RotarySpeaker::set_params(const RotarySpeakerSettings& s) {
  const double rate = rate_;
  // A non-finite mode counts as slow. The clamp keeps the integer cast defined; fractions are cut
  // off, so 1.9 is fast, and 3 or above falls to the slow default.
  const double mode = std::isfinite(s.rotor_speed) ? std::clamp(s.rotor_speed, 0.0, 255.0) : 0.0;
  switch (static_cast<unsigned>(mode)) {
    case 1:
      horn_.target_hz = s.horn_fast_hz;
      drum_.target_hz = s.drum_fast_hz;
      break;
    case 2: horn_.target_hz = drum_.target_hz = 0.0; break;
    default:
      horn_.target_hz = s.horn_slow_hz;
      drum_.target_hz = s.drum_slow_hz;
      break;
  }
  if (s == applied_) return;
  const RotarySpeakerSettings& old = applied_;
  if (!(s.drum_acceleration_ms == old.drum_acceleration_ms) || !(s.drum_deceleration_ms == old.drum_deceleration_ms)) {
    drum_.acceleration = glide_coefficient(s.drum_acceleration_ms, rate);
    drum_.deceleration = glide_coefficient(s.drum_deceleration_ms, rate);
  }
  if (!(s.horn_acceleration_ms == old.horn_acceleration_ms) || !(s.horn_deceleration_ms == old.horn_deceleration_ms)) {
    // At 48000 Hz, 270 ms is 12960 samples. A change from 0.88 to 6.65 Hz has then reached about
    // 6.07 Hz, with a tenth of the gap left.
    horn_.acceleration = glide_coefficient(s.horn_acceleration_ms, rate);
    horn_.deceleration = glide_coefficient(s.horn_deceleration_ms, rate);
  }
  if (!(s.crossover_hz == old.crossover_hz)) {
    for (auto& ch : channels_) crossover_set(ch.crossover, s.crossover_hz);
  }
  if (!(s.mic_angle_deg == old.mic_angle_deg)) {
    // Half the opening angle goes to either side of the front axis: 100 degrees puts the
    // microphones at -50 and +50. The vectors must keep unit length for the geometry's cosine.
    const double h = s.mic_angle_deg * std::numbers::pi / 180.0 * 0.5;
    mic_[0] = {std::cos(h), -std::sin(h)};
    mic_[1] = {std::cos(h), std::sin(h)};
  }
  if (!(s.high_cut_hz == old.high_cut_hz)) {
    high_cut_coefficient_ = static_cast<float>(one_pole_lowpass_coefficient(s.high_cut_hz, rate));
  }
  if (!(s.wet_trim_db == old.wet_trim_db)) wet_gain_ = static_cast<float>(db_to_gain_f64(s.wet_trim_db));
  // Has to come last, because old refers to applied_ and the comparisons above need the previous
  // values.
  applied_ = s;
}

void RotarySpeaker::reset() {
  for (auto& ch : channels_) {
    history::history_clear(ch.drum);
    history::history_clear(ch.horn);
    crossover_reset(ch.crossover);
    ch.high_cut_state = 0.0f;
  }
  clear_rotor(drum_);
  clear_rotor(horn_);
  last_delays_ = {};
}

void RotarySpeaker::step_rotor(RotaryRotor& r) {
  const double gap = r.target_hz - r.speed_hz;
  // The glide approaches its target exponentially and would linger just short of it, so a tiny gap
  // is closed at once.
  if (std::fabs(gap) < 1e-8) {
    r.speed_hz = r.target_hz;
  } else {
    r.speed_hz += gap * (r.target_hz < r.speed_hz ? r.deceleration : r.acceleration);
  }
  // Taken before the phase advances, so the first frame after a reset records the starting angle.
  const double angle = (r.phase + r.phase_offset) * r.angle_factor;
  advance_phase(r.phase, r.speed_hz / rate_);
  history::history_write(r.cos_history, flush_f32(static_cast<float>(std::cos(angle))));
  history::history_write(r.sin_history, flush_f32(static_cast<float>(std::sin(angle))));
}

stereo::StereoFrame RotarySpeaker::process(float left, float right) {
  step_rotor(drum_);
  step_rotor(horn_);
  const RotarySpeakerSettings& s = applied_;
  const double k = rate_ / kSpeedOfSoundMps;
  const double a = s.mic_distance_m;
  const double nominal = a * k;
  // Balance only attenuates the opposite rotor: 0 leaves both at 1, 0.5 halves the drum, and -1
  // silences the horn.
  const double drum_gain = 1.0 - std::max(s.balance, 0.0);
  const double horn_gain = 1.0 + std::min(s.balance, 0.0);

  // Drum and horn for the left, then the right microphone.
  const auto geometry = geometry_batch<4>({&drum_, &horn_, &drum_, &horn_}, {mic_[0], mic_[0], mic_[1], mic_[1]}, a, k);

  const float in[2] = {left, right};
  float wet[2];
  for (std::size_t c = 0; c < 2; ++c) {
    Channel& ch = channels_[c];
    const auto bands = crossover_split(ch.crossover, in[c]);

    const RotaryGeometry& gd = geometry[2 * c];
    // Doppler scales the deviation from the nominal delay: 0 gives a constant delay, 1 the full
    // movement. The distance gain below uses the unscaled delay, so loudness still varies at 0.
    const double drum_delay = nominal + s.doppler * (gd.delay_samples - nominal);
    const double sd = read_cubic(ch.drum, drum_delay);
    history::history_write(ch.drum, flush_f32(static_cast<float>(bands.low)));

    const RotaryGeometry& gh = geometry[2 * c + 1];
    const double horn_delay = nominal + s.doppler * (gh.delay_samples - nominal);
    const double sh = read_cubic(ch.horn, horn_delay);
    history::history_write(ch.horn, flush_f32(static_cast<float>(bands.high)));
    last_delays_[c] = {drum_delay, horn_delay};

    // Inverse-distance gain relative to the nominal distance, directivity
    // blended by "Directivity".
    const double y = sd * (1.0 + s.directivity * (gd.directivity - 1.0)) * drum_gain * (nominal / gd.delay_samples) +
                     sh * (1.0 + s.directivity * (gh.directivity - 1.0)) * horn_gain * (nominal / gh.delay_samples);
    ch.high_cut_state =
        flush_f32(ch.high_cut_state + (static_cast<float>(y) - ch.high_cut_state) * high_cut_coefficient_);
    wet[c] = ch.high_cut_state * wet_gain_;
  }

  const double w = s.dry_wet;
  // Checked only after the histories and filters have run, so raising the mix later brings in a
  // wet signal that is already going.
  if (w == 0.0) return {left, right};
  return {static_cast<float>(left * (1.0 - w) + wet[0] * w), static_cast<float>(right * (1.0 - w) + wet[1] * w)};
}

}  // namespace fx_core::studio
