/*
 * Cuts narrow resonances out of a stereo signal with up to four notches that follow peaks found in
 * its own spectrum. Every input frame goes to the analyser, which copies and transforms a snapshot
 * a little at a time and now and then hands back a set of peaks. Those peaks only move slot
 * targets (frequency and depth); the per-frame loop then smooths depth and frequency towards them
 * and filters the audio. Detection reads the unprocessed input, so the notches never hide a peak
 * from the analyser. The plan comes first, because it fixes the size of every buffer.
 */
#include "fx-core/studio/resonance_suppressor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx-core/dsp_math.hpp"

namespace fx_core::studio {

namespace {

namespace design = fft_core::design;
namespace fft = fft_core::fft;
using history::StorageError;
using history::StorageSize;

// Q of the six sections of a 12th-order Butterworth lowpass.
constexpr std::array<double, 6> kAntiAliasQ = {
    0.5043144802900764, 0.541196100146197,  0.6302362070051323,
    0.8213398158522908, 1.3065629648763764, 3.830648787770191,
};
constexpr double kAntiAliasCutoff = 0.39;  // x analysis rate
constexpr std::size_t kCopyFramesPerStep = 32;
constexpr std::size_t kTransformBudget = 128;
constexpr double kSemitone = 1.059463094359;
constexpr double kFreeDepth = 0.0002;  // a slot below this depth may take a new peak
constexpr std::uint64_t kStateBytes = 2120;

// The lower limit of 1e-18 keeps the logarithm finite: a silent bin reads -180 dB.
double db_of_power(double p) { return 10.0 * std::log10(std::max(p, 1e-18)); }

// Mean power of bins lo..hi (inclusive); 0 for an empty range.
double mean_power(std::span<const double> prefix, long lo, long hi) {
  if (hi < lo) return 0.0;
  const auto a = static_cast<std::size_t>(lo);
  const auto b = static_cast<std::size_t>(hi);
  // Two lookups replace a loop over the bins: for bins 3..5 this is (prefix[6] - prefix[3]) / 3.
  return (prefix[b + 1] - prefix[a]) / static_cast<double>(b - a + 1);
}

}  // namespace

// Decimation never takes the analysis rate below 36 kHz, and the FFT size keeps bins no wider than
// 38 Hz. At 48 kHz: no decimation, ceil(1263.2) = 1264, so N = 2048 and bins of 23.4 Hz. At 192
// kHz: decimation 5, 38.4 kHz, 1011 wanted, so N = 1024 and bins of 37.5 Hz.
ResonancePlan resonance_plan(float sample_rate_hz) {
  const double rate = stereo::processor_rate_hz(sample_rate_hz);
  ResonancePlan plan;
  plan.decimation = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(rate / 36000.0)));
  plan.analysis_rate_hz = rate / static_cast<double>(plan.decimation);
  const auto wanted = static_cast<std::uint64_t>(std::ceil(plan.analysis_rate_hz / 38.0));
  std::uint64_t n = 1;
  while (n < wanted) n <<= 1;
  plan.fft_size = n < 2 ? 1 : n;
  return plan;
}

rk::expected<StorageSize, StorageError> resonance_storage_size(const ResonancePlan& plan) {
  const std::uint64_t n = plan.fft_size;
  if (n < 2 || (n & (n - 1)) != 0) return rk::unexpected(StorageError::InvalidShape);
  // Bit-reversal swap pairs of N = 2^bits: the indices that are not their
  // own reversal, (N - 2^ceil(bits / 2)) / 2.
  const int bits = std::countr_zero(n);
  // For N = 8, bits is 3 and four indices are their own reversal, which leaves (8 - 4) / 2 = 2
  // pairs: 1 with 4 and 3 with 6.
  const std::uint64_t pairs = (n - (std::uint64_t{1} << ((bits + 1) / 2))) / 2;
  std::uint64_t bytes = 0;
  std::uint64_t pair_bytes = 0;
  if (__builtin_mul_overflow(n, std::uint64_t{44}, &bytes) ||
      __builtin_mul_overflow(pairs, std::uint64_t{8}, &pair_bytes) ||
      __builtin_add_overflow(bytes, std::uint64_t{16}, &bytes) || __builtin_add_overflow(bytes, pair_bytes, &bytes)) {
    return rk::unexpected(StorageError::CapacityOverflow);
  }
  const auto total = history::checked_add(StorageSize{bytes, pairs == 0 ? 8u : 9u}, StorageSize{kStateBytes, 1});
  if (!total) return rk::unexpected(StorageError::CapacityOverflow);
  return *total;
}

ResonanceSettings resonance_settings_from(std::span<const double> v) {
  return ResonanceSettings{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
}

ResonancePeaks find_resonance_peaks(std::span<const double> power, std::span<const double> prefix, double b,
                                    const ResonanceSearch& s) {
  ResonancePeaks kept{};
  const long half = static_cast<long>(power.size()) - 1;  // N/2
  // The limits keep k - 1 and k + 1 inside the spectrum and leave out bin 0 and the last bin as
  // candidates.
  const long kmin = std::max(1L, static_cast<long>(std::floor(s.low_hz / b)));
  const long kmax = std::min(static_cast<long>(std::ceil(s.high_hz / b)), half - 1);
  if (kmax < kmin) return kept;
  // A coarse test, about 1.5 dB under the floor, since interpolation can lift a peak above its
  // bin's own level. The exact test against the floor follows once the level is known.
  const double threshold = 0.7 * std::pow(10.0, 0.1 * s.floor_dbfs);

  for (long k = kmin; k <= kmax; ++k) {
    const double pk = power[static_cast<std::size_t>(k)];
    const double pl = power[static_cast<std::size_t>(k - 1)];
    const double pr = power[static_cast<std::size_t>(k + 1)];
    if (!(pk >= threshold && pk > pl && pk > pr)) continue;
    const double l = db_of_power(pl), c = db_of_power(pk), r = db_of_power(pr);
    // Fits a parabola through the three dB values. With l = -30, c = -20 and r = -24, delta is 0.5
    // * -6 / -14 = 0.214 bins towards the louder neighbour, and the level rises to about -19.7 dB.
    const double delta = std::clamp(0.5 * (l - r) / (l - 2.0 * c + r), -0.5, 0.5);
    const double level = c - 0.25 * (l - r) * delta;
    if (level < s.floor_dbfs) continue;
    const double f = (static_cast<double>(k) + delta) * b;
    // The bin range was rounded outwards, so the interpolated frequency has to be checked against
    // the band again.
    if (!(s.low_hz <= f && f <= s.high_hz)) continue;

    // Neighbourhood background: near and wide means on both sides.
    const long e = std::max(2L, k / 35);
    // The e bins on each side of the peak are left out, so its own skirt does not raise the
    // background. For k = 100, e is 2 and near is 12: the near means cover bins 88..97 and
    // 103..112, while wide = 27 reaches from 73 to 127.
    const long near = e + std::max(5L, k / 10);
    const long wide = e + (k < 44 ? 10L : k / 4);
    auto side_means = [&](long reach) {
      const double left = mean_power(prefix, std::max(1L, k - reach), k - e - 1);
      const double right =
          (k + 1 + e > half) ? 0.0 : mean_power(prefix, k + 1 + e, std::min(half + 1, k + 1 + reach) - 1);
      // The louder side counts, so a bump on the shoulder of a louder region stands out less. A
      // side with no bins gives 0 and drops out.
      return std::max(left, right);
    };
    // The factor 0.45 means the wide mean decides only when it is more than about 3.5 dB above the
    // near one.
    const double background = db_of_power(std::max(side_means(near), 0.45 * side_means(wide)));
    // Takes 65 % of the excess over the prominence, caps it, then fades it in over the first 12 dB
    // above the floor. Level -40, background -60, prominence 9 and floor -48 give 0.65 * 11 = 7.15
    // dB, times 8 / 12 = 4.8 dB.
    const double cut = std::min(s.max_cut_db, std::max(0.0, 0.65 * (level - background - s.prominence_db))) *
                       std::min(1.0, std::max(0.0, (level - s.floor_dbfs) / 12.0));
    if (!(cut > 0.0)) continue;

    // Keep the strongest four, at least W apart.
    const double w = std::max(2.25 * b, f / (1.6 * s.notch_q));
    // A neighbour at least as strong wins, so on a tie the lower frequency stays. Otherwise every
    // kept neighbour within w is weaker and is cleared before the new peak goes in. Empty entries
    // have cut 0 and so are filled first; the result is not sorted by strength or frequency.
    bool dropped = false;
    for (const auto& p : kept) {
      if (p.cut_db > 0.0 && std::fabs(p.freq_hz - f) <= w && p.cut_db >= cut) dropped = true;
    }
    if (dropped) continue;
    for (auto& p : kept) {
      if (p.cut_db > 0.0 && std::fabs(p.freq_hz - f) <= w) p = ResonancePeak{};
    }
    auto weakest = kept.begin();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->cut_db < weakest->cut_db) weakest = it;
    }
    if (cut > weakest->cut_db) *weakest = ResonancePeak{f, cut};
  }
  return kept;
}

ResonanceAnalyzer::ResonanceAnalyzer(const ResonancePlan& plan, float sample_rate_hz)
    : plan_(plan),
      n_(static_cast<std::size_t>(plan.fft_size)),
      bin_hz_(plan.analysis_rate_hz / static_cast<double>(plan.fft_size)),
      ring_(2 * n_, stereo::StereoFrame{0.0f, 0.0f}),
      window_(n_),
      re_(n_, 0.0f),
      im_(n_, 0.0f),
      fft_(fft::prepared_fft_new(n_)),
      power_(n_ / 2 + 1, 0.0),
      prefix_(n_ / 2 + 2, 0.0),
      hop_countdown_(n_) {
  // Dividing by N rather than N - 1 gives the periodic Hann window, which the spectrum scaling in
  // `step` counts on.
  for (std::size_t i = 0; i < n_; ++i) {
    window_[i] = static_cast<float>(
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n_)));
  }
  if (plan_.decimation > 1) {
    for (auto& channel : anti_alias_) {
      for (std::size_t i = 0; i < channel.size(); ++i) {
        // The filters run before decimation, hence at the full input rate, while their cutoff
        // follows the analysis rate: 18720 Hz for 96 kHz input decimated to 48 kHz.
        channel[i] = design::svf_new(sample_rate_hz);
        design::svf_set_cutoff_q(channel[i], kAntiAliasCutoff * plan_.analysis_rate_hz, kAntiAliasQ[i]);
      }
    }
  }
}

void ResonanceAnalyzer::reset() {
  for (auto& channel : anti_alias_) {
    for (auto& f : channel) design::svf_reset(f);
  }
  std::fill(ring_.begin(), ring_.end(), stereo::StereoFrame{0.0f, 0.0f});
  write_ = 0;
  decimation_count_ = 0;
  // A full frame must arrive again before the next analysis. The last power spectrum stays
  // readable until that analysis overwrites it.
  hop_countdown_ = n_;
  stage_ = Stage::Idle;
  first_ = 0;
  copied_ = 0;
  progress_ = {};
}

// Moves through Idle, Copying and Transforming, with at most one slice of work per analysis frame.
// Peaks come back only on the call that finishes a transform.
std::optional<ResonancePeaks> ResonanceAnalyzer::step(float left, float right, const ResonanceSearch& search) {
  if (plan_.decimation > 1) {
    double x[2] = {left, right};
    for (std::size_t ch = 0; ch < 2; ++ch) {
      for (auto& f : anti_alias_[ch]) {
        x[ch] = design::svf_step(f, x[ch]).low;
        design::svf_flush_subnormal(f);
      }
    }
    // Each input frame passes through the filters to keep their state continuous, but only every
    // `decimation`-th result goes on to the ring.
    if (++decimation_count_ < plan_.decimation) return std::nullopt;
    decimation_count_ = 0;
    left = static_cast<float>(x[0]);
    right = static_cast<float>(x[1]);
  }

  const std::size_t ring_size = ring_.size();
  ring_[write_] = {left, right};
  if (++write_ == ring_size) write_ = 0;

  // The first analysis starts after N frames, later ones every N / 4. A due hop restarts the copy
  // whatever the stage, so copy and transform have to fit within one hop: at N = 2048 the copy
  // takes 64 of the 512 frames.
  if (hop_countdown_-- == 1) {
    hop_countdown_ = n_ / 4;
    stage_ = Stage::Copying;
    // In a ring of 2N, write + N is the same place as write - N, the oldest of the newest N
    // frames. New frames land in the other half, so the snapshot stays intact while it is being
    // copied.
    first_ = (write_ + n_) % ring_size;
    copied_ = 0;
  }

  if (stage_ == Stage::Copying) {
    const std::size_t end = std::min(n_, copied_ + kCopyFramesPerStep);
    for (std::size_t i = copied_; i < end; ++i) {
      const auto& frame = ring_[(first_ + i) % ring_size];
      re_[i] = frame.left * window_[i];
      im_[i] = frame.right * window_[i];
    }
    copied_ = end;
    if (copied_ == n_) {
      stage_ = Stage::Transforming;
      progress_ = {};
    }
    return std::nullopt;
  }
  if (stage_ != Stage::Transforming) return std::nullopt;
  if (!fft::prepared_fft_forward_step(fft_, re_, im_, progress_, kTransformBudget)) return std::nullopt;

  // Left and right were transformed as one complex signal: the sum and the
  // difference of X[k] and conj X[N - k] separate them; the louder of the
  // two power spectra is kept, scaled so that a full-scale sine reads 1.
  stage_ = Stage::Idle;
  // A full-scale sine centred on a bin gives N / 4 under the Hann window, and the sum or
  // difference below doubles that to N / 2; times 2 / N this is 1.
  const double scale = (2.0 / static_cast<double>(n_)) * (2.0 / static_cast<double>(n_));
  for (std::size_t k = 0; k <= n_ / 2; ++k) {
    // The mask maps k = 0 to itself instead of to index N, which relies on N being a power of two.
    const std::size_t m = (n_ - k) & (n_ - 1);
    const double ar = re_[k], ai = im_[k], br = re_[m], bi = -static_cast<double>(im_[m]);
    const double sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
    power_[k] = scale * std::max(sr * sr + si * si, dr * dr + di * di);
    prefix_[k + 1] = prefix_[k] + power_[k];
  }
  return find_resonance_peaks(power_, prefix_, bin_hz_, search);
}

ResonanceSuppressor::ResonanceSuppressor(const ResonancePlan& plan, const ResonanceSettings& settings,
                                         float sample_rate_hz)
    : analyzer_(plan, stereo::processor_rate_hz(sample_rate_hz)), rate_(stereo::processor_rate_hz(sample_rate_hz)) {
  // NaN equals nothing, so the first `set_params` passes its early return and computes both time
  // coefficients.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  applied_ = {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  for (auto& slot : notches_) slot.filters = {design::svf_new(rate_), design::svf_new(rate_)};
  fast_release_ = stereo::time_coefficient_f32(2.5, rate_);
  glide_ = stereo::time_coefficient_f32(7.0, rate_);
  // Must come before `set_params`, which only moves the target of this smoother.
  listen_ = dynamics::smoother_new_ms(settings.difference_listen, 4.0, rate_);
  set_params(settings);
}

void ResonanceSuppressor::set_params(const ResonanceSettings& s) {
  if (s == applied_) return;
  const double rate = rate_;
  // The upper edge is settled first because the lower edge is limited to a semitone below it: a
  // high of 1000 Hz with a low of 1400 Hz gives a low of about 944 Hz.
  search_.high_hz = std::clamp(s.detection_high_hz, 300.0, std::min(0.42 * rate, 12500.0));
  search_.low_hz = std::clamp(s.detection_low_hz, 90.0, std::min(search_.high_hz / kSemitone, 10000.0));
  search_.prominence_db = s.prominence_db;
  search_.floor_dbfs = s.floor_dbfs;
  search_.max_cut_db = s.max_cut_db;
  search_.notch_q = s.notch_q;
  if (std::isfinite(s.difference_listen)) listen_.target = s.difference_listen;
  if (!(s.attack_ms == applied_.attack_ms)) attack_ = stereo::time_coefficient_f32(s.attack_ms, rate);
  if (!(s.release_ms == applied_.release_ms)) release_ = stereo::time_coefficient_f32(s.release_ms, rate);
  applied_ = s;
}

// Starts a slot afresh at the peak: the frequency jumps instead of gliding from the old one, and
// the depth starts from 0 so that the cut fades in. With a persistence above 0 the target also
// stays at 0 until `follow_peaks` has seen the peak for long enough.
void ResonanceSuppressor::take_slot(ResonanceNotch& slot, const ResonancePeak& peak) {
  slot.freq_hz = slot.target_freq_hz = peak.freq_hz;
  for (auto& f : slot.filters) {
    design::svf_set_cutoff_q(f, peak.freq_hz, applied_.notch_q);
    design::svf_reset(f);
  }
  slot.depth = 0.0;
  slot.persistence_ms = 0.0;
  slot.seen = true;
  slot.release = false;
  slot.target_depth = applied_.persistence_ms <= 0.0 ? 1.0 - db_to_gain_f64(-peak.cut_db) : 0.0;
}

void ResonanceSuppressor::follow_peaks(const ResonancePeaks& reported) {
  const double b = analyzer_.bin_hz();
  // One hop is N / 4 analysis frames, or 1000 * (N / 4) / rate ms, which equals 250 / b: 10.7 ms
  // at 48 kHz.
  const double hop_ms = 250.0 / b;
  const double q = applied_.notch_q;
  std::array<bool, 4> used{};
  std::array<bool, 4> matched{};

  // Slots in use follow the nearest reported peak within their window.
  for (std::size_t s = 0; s < notches_.size(); ++s) {
    auto& slot = notches_[s];
    if (slot.target_freq_hz == 0.0) continue;
    // Half the notch bandwidth, but at least 1.4 bins: 100 Hz either way for a slot at 2800 Hz
    // with Q 14.
    const double w = std::max(1.4 * b, slot.target_freq_hz / (2.0 * q));
    std::size_t best = reported.size();
    double best_distance = 0.0;
    for (std::size_t p = 0; p < reported.size(); ++p) {
      if (used[p] || !(reported[p].cut_db > 0.0)) continue;
      const double distance = std::fabs(reported[p].freq_hz - slot.target_freq_hz);
      if (distance <= w && (best == reported.size() || distance < best_distance)) {
        best = p;
        best_distance = distance;
      }
    }
    if (best < reported.size()) {
      // Time adds up only over consecutive matches. With hops of 10.7 ms and a persistence of 18
      // ms, a new slot opens at its second match after being taken (21.3 ms). A match also cancels
      // a pending release.
      slot.persistence_ms = slot.seen ? std::min(slot.persistence_ms + hop_ms, 500.0) : 0.0;
      slot.seen = true;
      slot.release = false;
      slot.target_freq_hz = reported[best].freq_hz;
      slot.target_depth =
          slot.persistence_ms >= applied_.persistence_ms ? 1.0 - db_to_gain_f64(-reported[best].cut_db) : 0.0;
      used[best] = true;
      matched[s] = true;
    } else {
      slot.target_depth = 0.0;
      slot.persistence_ms = 0.0;
      slot.seen = false;
      // While the slot is still fading it keeps its frequency, so a returning peak can claim it
      // again.
      if (slot.depth == 0.0) slot.target_freq_hz = 0.0;
    }
  }

  // The remaining peaks, strongest first (stable), take free slots.
  std::array<std::size_t, 4> order{};
  std::size_t count = 0;
  for (std::size_t p = 0; p < reported.size(); ++p) {
    if (used[p] || !(reported[p].cut_db > 0.0)) continue;
    std::size_t i = count++;
    while (i > 0 && reported[order[i - 1]].cut_db < reported[p].cut_db) {
      order[i] = order[i - 1];
      --i;
    }
    order[i] = p;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto& peak = reported[order[i]];
    std::size_t free = notches_.size();
    for (std::size_t s = 0; s < notches_.size(); ++s) {
      // A matched slot is protected even at depth 0, since it may still be waiting out its
      // persistence.
      if (!matched[s] && notches_[s].depth < kFreeDepth) {
        free = s;
        break;
      }
    }
    if (free < notches_.size()) {
      take_slot(notches_[free], peak);
      matched[free] = true;
      continue;
    }
    // No room: the weakest slot not in use now makes way (fast release).
    std::size_t weakest = notches_.size();
    for (std::size_t s = 0; s < notches_.size(); ++s) {
      if (matched[s] || notches_[s].release) continue;
      if (weakest == notches_.size() || notches_[s].depth < notches_[weakest].depth) weakest = s;
    }
    if (weakest < notches_.size()) notches_[weakest].release = true;
  }
}

stereo::StereoFrame ResonanceSuppressor::process(float left, float right) {
  if (auto peaks = analyzer_.step(left, right, search_)) follow_peaks(*peaks);

  // Filter coefficients are recomputed on one frame in eight, while depth and frequency glide on
  // every frame.
  const bool retune = counter_ == 0;
  counter_ = (counter_ + 1) & 7u;
  const double q = applied_.notch_q;
  double x[2] = {left, right};
  for (auto& slot : notches_) {
    if (slot.depth == 0.0 && slot.target_depth == 0.0) continue;
    const double rel = slot.release ? std::max(fast_release_, release_) : release_;
    slot.depth += (slot.target_depth - slot.depth) * (slot.depth < slot.target_depth ? attack_ : rel);
    // An exponential decay does not land on 0 by itself. Snapping to exactly 0 lets the loop skip
    // the slot and lets `follow_peaks` free it.
    if (slot.depth >= 1e-7 || slot.target_depth != 0.0) {
      slot.freq_hz += glide_ * (slot.target_freq_hz - slot.freq_hz);
      for (std::size_t ch = 0; ch < 2; ++ch) {
        auto& f = slot.filters[ch];
        if (retune) design::svf_set_cutoff_q(f, slot.freq_hz, q);
        const double band = design::svf_step(f, x[ch]).band;
        // Scaled by k, the band output has unit gain at the centre, so depth 0.5 leaves half the
        // amplitude there. The slots run in series, each filtering what the previous one left.
        x[ch] -= band * f.k * slot.depth;
      }
    } else {
      slot.depth = 0.0;
      for (auto& f : slot.filters) design::svf_reset(f);
    }
  }

  const double listen = dynamics::smoother_step(listen_);
  const double mix = applied_.parallel_mix;
  // Returns the input bit for bit, though the notches have already run and their state stays
  // current.
  if (listen == 0.0 && mix == 0.0) return {left, right};
  const double in[2] = {left, right};
  float out[2];
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const double removed = (in[ch] - x[ch]) * mix;
    const double wet = in[ch] - removed;
    // For an input of 1.0, a notched value of 0.4 and mix 0.5, removed is 0.3 and wet 0.7; listen
    // moves the output from 0.7 at 0 to 0.3 at 1.
    out[ch] = static_cast<float>(wet + listen * (removed - wet));
  }
  return {out[0], out[1]};
}

void ResonanceSuppressor::reset() {
  analyzer_.reset();
  // The new filters need no tuning here, because `take_slot` tunes them before a slot is used.
  // Settings, search band and time coefficients are kept.
  for (auto& slot : notches_) slot = ResonanceNotch{{design::svf_new(rate_), design::svf_new(rate_)}};
  dynamics::smoother_jump(listen_);
  counter_ = 0;
}

}  // namespace fx_core::studio
