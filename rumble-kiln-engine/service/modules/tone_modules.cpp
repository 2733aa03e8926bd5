#include "rumble-kiln-engine/service/modules/tone_modules.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "fft-core/design/biquad.hpp"
#include "fft-core/fft/vector_ops.hpp"
#include "fx-core/cabinet/response.hpp"
#include "fx-core/saturation/tanh_block.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"

#if !defined(__clang__)
#include <immintrin.h>  // declares the AVX test builtin below
#endif

namespace engine::service::modules {
namespace {

namespace design = fft_core::design;

void clear_sections(std::span<BiquadSectionF32> sections) {
  for (BiquadSectionF32& s : sections) {
    s.clear();
  }
}

// Preamp voicings: "Clean DI", "Warm Tube", "Vintage Stack", "Modern".
constexpr int kPreampVoicings = 4;
constexpr float kBassOffsetDb[kPreampVoicings] = {0.0f, 0.8f, 1.5f, 0.0f};
constexpr float kMidOffsetDb[kPreampVoicings] = {0.0f, 0.6f, 2.2f, -1.8f};
constexpr float kTrebleOffsetDb[kPreampVoicings] = {0.0f, 0.0f, -0.8f, 2.5f};
constexpr float kMidHz[kPreampVoicings] = {500.0f, 500.0f, 420.0f, 560.0f};
constexpr float kDriveScale[kPreampVoicings] = {1.1f, 3.8f, 5.2f, 4.4f};
constexpr float kDriveBase[kPreampVoicings] = {1.0f, 1.2f, 1.4f, 1.2f};
constexpr float kAsymmetry[kPreampVoicings] = {0.03f, 0.14f, 0.18f, 0.08f};
constexpr float kPreampCeiling = 1.8f;
constexpr float kToneStackLimitDb = 14.0f;

enum EqControl : std::size_t { kEqLow, kEqLowMid, kEqHighMid, kEqHigh, kEqHpf };
constexpr std::string_view kEqKeys[] = {"low", "low_mid", "high_mid", "high", "hpf"};

enum PreampControl : std::size_t {
  kPreampGain,
  kPreampGrit,
  kPreampLevel,
  kPreampVoicing,
  kPreampBass,
  kPreampMid,
  kPreampTreble
};
constexpr std::string_view kPreampKeys[] = {"gain", "grit", "level", "voicing", "bass", "mid", "treble"};

enum CabControl : std::size_t { kCabVoicing, kCabLevel };
constexpr std::string_view kCabKeys[] = {"voicing", "level"};

}  // namespace

// ---- eq ---------------------------------------------------------------------

EqModule::EqModule(float sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz),
      bands_{design::prepare_band(60.0, sample_rate_hz_, double{0.7f}),
             design::prepare_band(250.0, sample_rate_hz_, double{0.9f}),
             design::prepare_band(900.0, sample_rate_hz_, double{1.0f}),
             design::prepare_band(4000.0, sample_rate_hz_, double{0.7f})},
      slots_(ModuleKind::kEq, kEqKeys) {
  designed_.fill(std::numeric_limits<float>::quiet_NaN());
}

void EqModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  const std::array<float, 5> v = {value(kEqLow), value(kEqLowMid), value(kEqHighMid), value(kEqHigh), value(kEqHpf)};
  // A band whose value is the one it was designed from keeps its
  // coefficients (the design is a pure function of the value); a NaN never
  // compares equal, so it always redesigns.
  const double fs = sample_rate_hz_;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (v[k] == designed_[k]) continue;
    designed_[k] = v[k];
    switch (k) {
      case kEqLow: sections_[k].coefficients = design::narrow(design::design_low_shelf(bands_[k], v[k])); break;
      case kEqLowMid:
      case kEqHighMid: sections_[k].coefficients = design::narrow(design::design_peak(bands_[k], v[k])); break;
      case kEqHigh: sections_[k].coefficients = design::narrow(design::design_high_shelf(bands_[k], v[k])); break;
      default: sections_[k].coefficients = design::narrow(design::design_highpass(v[k], fs, double{0.707f})); break;
    }
  }
}

namespace {

// ---- tone sections side by side (the eq's and the preamp's) -----------------
//
// The active sections run in vector lanes, one section a lane, staggered by
// kStagger samples: in step i lane k takes sample i - kStagger * k, which
// lane k - 1 finished kStagger steps before. Each sample still meets the
// sections in order, and each lane does exactly the scalar section's
// arithmetic in the same order (the build never contracts a * b + c), so the
// result is the same bit for bit. The lanes' recursions run at once, and the
// stagger keeps the path from one section's output through the next
// section's sum from setting the pace. Up to four sections fit four lanes;
// five take eight in one AVX register. Without AVX the fifth runs over the
// block after the other four (split into SSE halves, eight lanes cost more
// than they save).
//
// A block of n samples takes n + kLast steps (kLast: the last lane's lag);
// in the first and last kLast some lanes have no sample and keep their
// history. In a block of at least kLast samples those lanes change every
// kStagger steps, as known when compiling, so these steps keep them with
// constant blends; a shorter block works them out step by step.

using fft_core::vec::I4;
using fft_core::vec::I8;
using fft_core::vec::kHasAvx;
using fft_core::vec::kLanes;
using fft_core::vec::V4;
using fft_core::vec::V8;

// Three: the path from one lane's output to the next lane's (a shuffle
// across the register, a product and four sums) is then shorter than three
// steps of a section's own recursion; at two it still sets the pace of
// eight lanes.
constexpr std::ptrdiff_t kStagger = 3;

template <class V>
struct LaneMask;
template <>
struct LaneMask<V4> {
  using type = I4;
};
template <>
struct LaneMask<V8> {
  using type = I8;
};

// Lane k of mask set: a, else b.
RK_INLINE V4 lane_select(I4 mask, V4 a, V4 b) { return mask ? a : b; }  // one blend where the CPU has it
// AVX compares no integer vectors, so eight lanes select bit by bit.
RK_INLINE V8 lane_select(I8 mask, V8 a, V8 b) { return (V8)(((I8)a & mask) | ((I8)b & ~mask)); }

RK_INLINE bool any_lane(I4 mask) { return __builtin_ia32_movmskps((V4)mask) != 0; }
#if defined(__clang__)
RK_INLINE bool any_lane(I8 mask) {
  I4 lo;
  I4 hi;
  __builtin_memcpy(&lo, &mask, sizeof lo);
  __builtin_memcpy(&hi, reinterpret_cast<const char*>(&mask) + sizeof lo, sizeof hi);
  return any_lane(lo | hi);
}
#else
// Eight lanes are only ever inlined into AVX code, which tests the sign bits
// of the whole register at once.
RK_INLINE bool any_lane(I8 mask) { return __builtin_ia32_vtestzps256((V8)mask, (V8)mask) == 0; }
#endif

// `in` in lane 0, lane k - 1 of v in lane k.
RK_INLINE V4 shift_in(V4 v, float in) {
  V4 first{};
  first[0] = in;
  return RK_SHUFFLE(v, first, I4{4, 0, 1, 2});
}
RK_INLINE V8 shift_in(V8 v, float in) {
  V8 first{};
  first[0] = in;
  return RK_SHUFFLE(v, first, I8{8, 0, 1, 2, 3, 4, 5, 6});
}

// The lanes that move on in a step, known when compiling: lanes [kFrom,
// kTo) of the vector. Lanes past the last section may move or not; they are
// never read back.
template <std::size_t kFrom, std::size_t kTo>
struct FixedLanes {};

// The lanes [kFrom, kTo) of a mask, as a constant.
template <class I, std::size_t kFrom, std::size_t kTo, std::size_t... k>
constexpr I fixed_mask(std::index_sequence<k...>) {
  return I{(kFrom <= k && k < kTo ? -1 : 0)...};
}
// Lane k of a where lane k is in [kFrom, kTo), else of b; a constant blend.
template <std::size_t kFrom, std::size_t kTo, class I, class V, std::size_t... k>
RK_INLINE V fixed_select(V a, V b, std::index_sequence<k...>) {
  constexpr std::size_t n = sizeof...(k);
  return RK_SHUFFLE(a, b, I{static_cast<int>(kFrom <= k && k < kTo ? k : n + k)...});
}

// Non-finite samples of d[0 .. n) become 0, a vector at a time; the last
// vector may overlap the one before, which changes nothing twice.
template <class V>
RK_INLINE void zero_non_finite(float* d, std::ptrdiff_t n) {
  using I = typename LaneMask<V>::type;
  constexpr auto w = static_cast<std::ptrdiff_t>(kLanes<V>);
  if (n < w) {
    for (std::ptrdiff_t i = 0; i < n; ++i) d[i] = std::isfinite(d[i]) ? d[i] : 0.0f;
    return;
  }
  for (std::ptrdiff_t i = 0;; i += w) {
    const std::ptrdiff_t at = std::min(i, n - w);
    const V x = fft_core::vec::load<V>(d + at);
    fft_core::vec::store(d + at, (V)((I)x & ((x - x) == V{})));  // x - x is 0 exactly when x is finite
    if (at == n - w) break;
  }
}

template <class V, std::size_t N>
struct SectionLanes {
  using I = typename LaneMask<V>::type;
  using Lanes = std::make_index_sequence<kLanes<V>>;
  static_assert(N >= 1 && N <= kLanes<V>);
  // Steps by which the last section trails the first.
  static constexpr std::ptrdiff_t kLast = kStagger * static_cast<std::ptrdiff_t>(N - 1);

  // Lanes past the last section keep zero coefficients; they are never
  // read back.
  V b0{}, b1{}, b2{}, a1{}, a2{};
  V x1{}, x2{}, y1{}, y2{};
  std::array<V, kStagger> pending{};  // the outputs of the last kStagger steps, oldest first
  V lag{};                            // kStagger * k in lane k (as floats: AVX compares no integers)
  I in_use{};                         // the lanes that hold a section

  RK_INLINE explicit SectionLanes(const BiquadSectionF32* s) {
    for (std::size_t k = 0; k < N; ++k) {
      b0[k] = s[k].coefficients.b0;
      b1[k] = s[k].coefficients.b1;
      b2[k] = s[k].coefficients.b2;
      a1[k] = s[k].coefficients.a1;
      a2[k] = s[k].coefficients.a2;
      x1[k] = s[k].x1;
      x2[k] = s[k].x2;
      y1[k] = s[k].y1;
      y2[k] = s[k].y2;
      lag[k] = static_cast<float>(kStagger * static_cast<std::ptrdiff_t>(k));
      in_use[k] = -1;
    }
  }

  RK_INLINE void store(BiquadSectionF32* s) const {
    for (std::size_t k = 0; k < N; ++k) {
      s[k].x1 = x1[k];
      s[k].x2 = x2[k];
      s[k].y1 = y1[k];
      s[k].y2 = y2[k];
    }
  }

  // Of a lane that moves on, the new value, else the old.
  static RK_INLINE V moved(I live, V now, V old) { return lane_select(live, now, old); }
  template <std::size_t kFrom, std::size_t kTo>
  static RK_INLINE V moved(FixedLanes<kFrom, kTo>, V now, V old) {
    return fixed_select<kFrom, kTo, I>(now, old, Lanes{});
  }
  static RK_INLINE I mask_of(I live) { return live; }
  template <std::size_t kFrom, std::size_t kTo>
  static RK_INLINE I mask_of(FixedLanes<kFrom, kTo>) {
    constexpr I mask = fixed_mask<I, kFrom, kTo>(Lanes{});
    return mask;
  }

  // One step: `in` (finite) enters lane 0 and every lane in `live` (a mask,
  // or FixedLanes) moves on by one sample, the others keeping their
  // history. Returns the lanes' outputs.
  template <class Live>
  RK_INLINE V step(float in, Live live) {
    const V x = shift_in(pending[0], in);
    V y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = moved(live, x1, x2);
    x1 = moved(live, x, x1);
    y2 = moved(live, y1, y2);
    y1 = moved(live, y, y1);
    // y - y is 0 exactly when y is finite. A section whose output is not
    // clears its history and gives 0. The branch is almost never taken, so
    // the recursions do not wait for the test.
    const I bad = ((y - y) != V{}) & mask_of(live);
    if (any_lane(bad)) [[unlikely]] {
      x2 = lane_select(bad, V{}, x2);
      x1 = lane_select(bad, V{}, x1);
      y2 = lane_select(bad, V{}, y2);
      y1 = lane_select(bad, V{}, y1);
      y = lane_select(bad, V{}, y);
    }
    for (std::size_t t = 0; t + 1 < kStagger; ++t) pending[t] = pending[t + 1];
    pending[kStagger - 1] = y;
    return y;
  }

  // Step i of a block of n samples while some lanes have no sample yet or
  // no longer: lane k is live when 0 <= i - lag_k < n.
  RK_INLINE void edge_step(float* d, std::ptrdiff_t n, std::ptrdiff_t i) {
    // Compared as i >= lag_k and i - n < lag_k: where either side is too
    // large for a float to hold exactly, its comparison holds whatever the
    // rounding.
    const I live = (static_cast<float>(i) >= lag) & (static_cast<float>(i - n) < lag) & in_use;
    const V y = step(i < n ? d[i] : 0.0f, live);
    if (i >= kLast) d[i - kLast] = y[N - 1];
  }

  // With n >= kLast the first kLast steps only start lanes and the last
  // kLast only stop them, kStagger steps at a time, so which lanes are live
  // is known when compiling: lanes [0, g] in the g-th group of steps in,
  // lanes past g in the g-th group out.
  using Group = std::make_index_sequence<kStagger>;
  template <std::size_t... g>
  RK_INLINE void ramp_in(const float* d, std::index_sequence<g...>) {
    (ramp_in_group<g>(d + kStagger * static_cast<std::ptrdiff_t>(g), Group{}), ...);
  }
  template <std::size_t g, std::size_t... t>
  RK_INLINE void ramp_in_group(const float* d, std::index_sequence<t...>) {
    (step(d[t], FixedLanes<0, g + 1>{}), ...);
  }
  template <std::size_t... g>
  RK_INLINE void ramp_out(float* out, std::index_sequence<g...>) {
    (ramp_out_group<g>(out + kStagger * static_cast<std::ptrdiff_t>(g), Group{}), ...);
  }
  template <std::size_t g, std::size_t... t>
  RK_INLINE void ramp_out_group(float* out, std::index_sequence<t...>) {
    ((out[t] = step(0.0f, FixedLanes<g + 1, kLanes<V>>{})[N - 1]), ...);
  }

  // Steps in which every lane is live, the first taking d[0]. A loop runs
  // 2 * kStagger of them at a time, after which every history and pending
  // output is back in the register it started in, so the loop moves none.
  using Steady = std::make_index_sequence<2 * kStagger>;
  template <std::size_t... t>
  RK_INLINE void steady(float* d, std::index_sequence<t...>) {
    ((d[static_cast<std::ptrdiff_t>(t) - kLast] = step(d[t], FixedLanes<0, kLanes<V>>{})[N - 1]), ...);
  }

  // Runs d[0 .. n) in place through the N sections in series, a
  // non-finite sample read as 0.
  RK_INLINE void run(float* d, std::ptrdiff_t n) {
    zero_non_finite<V>(d, n);
    if (n < kLast) {  // the last lanes start after the first ones stop
      for (std::ptrdiff_t i = 0; i < n + kLast; ++i) edge_step(d, n, i);
      return;
    }
    ramp_in(d, std::make_index_sequence<N - 1>{});
    std::ptrdiff_t i = kLast;
    for (; i + static_cast<std::ptrdiff_t>(Steady::size()) <= n; i += Steady::size()) steady(d + i, Steady{});
    for (; i < n; ++i) steady(d + i, std::index_sequence<0>{});
    ramp_out(d + n - kLast, std::make_index_sequence<N - 1>{});
  }
};

template <std::size_t N>
RK_INLINE void lane_cascade(BiquadSectionF32* s, float* d, std::ptrdiff_t n) {
  using V = std::conditional_t<(N <= 4), V4, V8>;  // the narrowest vector with N lanes
  SectionLanes<V, N> lanes(s);
  lanes.run(d, n);
  lanes.store(s);
}

// One section over the samples, its state held in registers apart from them.
RK_INLINE void run_section(BiquadSectionF32& section, float* d, std::ptrdiff_t n) {
  BiquadSectionF32 s = section;
  for (std::ptrdiff_t i = 0; i < n; ++i) d[i] = s.process(d[i]);
  section = s;
}

template <bool kEightLanes>
RK_INLINE void cascade_by_count(BiquadSectionF32* s, std::size_t count, float* d, std::ptrdiff_t n) {
  switch (count) {
    case 2: lane_cascade<2>(s, d, n); break;
    case 3: lane_cascade<3>(s, d, n); break;
    case 4: lane_cascade<4>(s, d, n); break;
    default:
      if constexpr (kEightLanes) {
        lane_cascade<5>(s, d, n);
      } else {
        lane_cascade<4>(s, d, n);
        run_section(s[4], d, n);
      }
      break;
  }
}

RK_AVX void lane_cascade_avx(BiquadSectionF32* s, std::size_t count, float* d, std::ptrdiff_t n) {
  cascade_by_count<true>(s, count, d, n);
}
void lane_cascade_sse(BiquadSectionF32* s, std::size_t count, float* d, std::ptrdiff_t n) {
  cascade_by_count<false>(s, count, d, n);
}

// Runs samples through the active sections in series (none: non-finite
// samples become 0). A single section gains nothing from lanes.
void run_cascade(std::span<BiquadSectionF32> active, std::span<float> samples) {
  if (active.empty()) {
    for (float& x : samples) x = std::isfinite(x) ? x : 0.0f;
    return;
  }
  const auto n = static_cast<std::ptrdiff_t>(samples.size());
  if (active.size() == 1) {
    run_section(active[0], samples.data(), n);
    return;
  }
  if (kHasAvx) {
    lane_cascade_avx(active.data(), active.size(), samples.data(), n);
  } else {
    lane_cascade_sse(active.data(), active.size(), samples.data(), n);
  }
}

}  // namespace

void EqModule::process_mono(std::span<float> samples) {
  // Flat bands pass the signal through exactly instead of adding their
  // recursions' rounding; only the last two samples walk them, so that a
  // band that leaves 0 dB starts from the history it would have had.
  std::array<std::size_t, 5> index{};
  std::array<BiquadSectionF32, 5> active{};
  std::size_t count = 0;
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    if (sections_[k].passes_through()) continue;
    index[count] = k;
    active[count++] = sections_[k];
  }
  const std::size_t n = samples.size();
  // With no flat band there is no history to carry: the cascade takes the
  // whole block.
  const std::size_t head = count == sections_.size() ? n : (n > 2 ? n - 2 : 0);
  run_cascade(std::span(active).first(count), samples.first(head));
  for (std::size_t k = 0; k < count; ++k) sections_[index[k]] = active[k];
  for (std::size_t i = head; i < n; ++i) {
    float y = samples[i];
    for (BiquadSectionF32& s : sections_) y = s.passes_through() ? s.pass(y) : s.process(y);
    samples[i] = y;
  }
}

void EqModule::reset() { clear_sections(sections_); }

// ---- preamp -----------------------------------------------------------------

PreampModule::PreampModule(float sample_rate_hz)
    : sample_rate_hz_(std::max(sample_rate_hz, 8000.0f)),
      split_coefficient_(static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 105.0 / sample_rate_hz_))),
      slots_(ModuleKind::kPreamp, kPreampKeys) {
  bass_band_ = design::prepare_band(82.0, sample_rate_hz_, double{0.7f});
  treble_band_ = design::prepare_band(3200.0, sample_rate_hz_, double{0.707f});
  for (int v = 0; v < kPreampVoicings; ++v) {
    mid_bands_[static_cast<std::size_t>(v)] = design::prepare_band(kMidHz[v], sample_rate_hz_, double{0.9f});
  }
  const auto rate = static_cast<float>(sample_rate_hz_);
  sections_[0].coefficients = design::design_low_shelf_f32(80.0f, 2.0f, rate, 0.707f);
  sections_[1].coefficients = design::design_peak_f32(500.0f, 1.0f, rate, 0.9f);
  sections_[2].coefficients = design::design_high_shelf_f32(3200.0f, 1.5f, rate, 0.707f);
  designed_.fill(std::numeric_limits<float>::quiet_NaN());
}

void PreampModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  follow_gain(value(kPreampGain), input_gain_db_, input_gain_);
  grit_ = std::clamp(value(kPreampGrit), 0.0f, 1.0f);
  follow_gain(value(kPreampLevel), output_level_db_, output_level_);
  voicing_ = choice_index(value(kPreampVoicing), kPreampVoicings - 1);

  const std::array<float, 3> controls = {value(kPreampBass), value(kPreampMid), value(kPreampTreble)};
  const std::array<float, 3> offsets = {kBassOffsetDb[voicing_], kMidOffsetDb[voicing_], kTrebleOffsetDb[voicing_]};
  for (std::size_t i = 0; i < 3; ++i) {
    // Written so that a NaN last design (never designed) redesigns.
    const bool unchanged = std::abs(controls[i] - designed_[i]) <= 0.01f && voicing_ == designed_voicing_;
    if (unchanged) {
      continue;
    }
    const double gain = std::clamp(controls[i] + offsets[i], -kToneStackLimitDb, kToneStackLimitDb);
    design::BiquadCoefficients c;
    switch (i) {
      case 0: c = design::design_low_shelf(bass_band_, gain); break;
      case 1: c = design::design_peak(mid_bands_[static_cast<std::size_t>(voicing_)], gain); break;
      default: c = design::design_high_shelf(treble_band_, gain); break;
    }
    sections_[i].coefficients = design::narrow(c);
    designed_[i] = controls[i];
  }
  designed_voicing_ = voicing_;
}

void PreampModule::process_mono(std::span<float> samples) {
  const float drive = grit_ * kDriveScale[voicing_] + kDriveBase[voicing_];
  const float asymmetry = kAsymmetry[voicing_];
  const float sat_norm = 1.0f + 0.22f * drive;
  const float sat_mix = 0.35f + 0.65f * grit_;
  const float k = split_coefficient_;
  // The saturation first, then the tone stack over the whole block (its
  // sections side by side), then the level and ceiling: each sample meets
  // the same operations in the same order as one at a time. The saturation
  // splits each sample and forms both curves' arguments, takes the tangents
  // of a chunk at once, then mixes.
  float low = split_low_;
  constexpr std::size_t kChunk = 64;
  for (std::size_t at = 0; at < samples.size(); at += kChunk) {
    const std::span<float> chunk = samples.subspan(at, std::min(kChunk, samples.size() - at));
    const std::size_t n = chunk.size();
    float high[kChunk];
    float curve[2 * kChunk];  // the saturator's arguments, then the low band's
    for (std::size_t i = 0; i < n; ++i) {
      // A non-finite input is read as 0 so that it cannot poison the split.
      const float f = (std::isfinite(chunk[i]) ? chunk[i] : 0.0f) * input_gain_;
      low = low + (f - low) * k;
      high[i] = f - low;
      const float u = drive * high[i];
      curve[i] = u + std::abs(u) * asymmetry * u;
      curve[n + i] = 0.96f * low;
    }
    fx_core::saturation::tanh_block(curve, curve, 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const float sat = curve[i] / sat_norm;
      chunk[i] = curve[n + i] + high[i] + sat_mix * (sat - high[i]);
    }
  }
  split_low_ = std::isfinite(low) ? low : 0.0f;
  run_cascade(sections_, samples);
  for (float& x : samples) x = std::clamp(x * output_level_, -kPreampCeiling, kPreampCeiling);
}

void PreampModule::reset() {
  split_low_ = 0.0f;
  clear_sections(sections_);
}

// ---- cab --------------------------------------------------------------------

CabModule::CabModule(std::size_t max_block, float sample_rate_hz)
    : scratch_(std::max<std::size_t>(max_block, 1), 0.0f),
      max_block_(std::max<std::size_t>(max_block, 1)),
      slots_(ModuleKind::kCab, kCabKeys) {
  const auto rate_hz = static_cast<std::uint32_t>(std::round(std::max(sample_rate_hz, 8000.0f)));
  for (std::size_t v = 0; v < kVoicings; ++v) {
    responses_[v] = fx_core::cabinet::average_impulse_responses(
        fx_core::cabinet::build_cabinet_ir(static_cast<fx_core::cabinet::CabinetVoicing>(v), rate_hz));
    convolvers_[v] = fx_core::convolver::convolver_new(responses_[v], 128);
  }
  const float time_constant = std::max(sample_rate_hz, 1.0f) * 0.012f;  // samples
  level_coefficient_ = time_constant > 1.1920929e-7f ? 1.0f - std::exp(-1.0f / time_constant) : 1.0f;
  for (std::size_t j = 0; j <= kFadeSamples; ++j) {
    const float angle = static_cast<float>(j) / static_cast<float>(kFadeSamples) * 1.5707964f;
    fade_in_[j] = std::sin(angle);
    fade_out_[j] = std::cos(angle);
  }
  // The end of the fade is exactly the new voicing (cos of the f32 pi/2 is
  // not quite 0), so the output does not depend on where blocks split.
  fade_in_[kFadeSamples] = 1.0f;
  fade_out_[kFadeSamples] = 0.0f;
}

void CabModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  const float voicing = std::round(value(kCabVoicing));
  const std::size_t v =
      std::isfinite(voicing) ? static_cast<std::size_t>(std::clamp(voicing, 0.0f, float{kVoicings - 1})) : 0;
  if (v != selected_) {
    previous_ = selected_;
    selected_ = v;
    fading_ = true;
    fade_left_ = kFadeSamples;
  }
  const float level = value(kCabLevel);
  if (std::isfinite(level)) {
    level_target_ = std::clamp(level, 0.0f, 1.0f);
  }
}

void CabModule::process_mono(std::span<float> samples) {
  for (std::size_t start = 0; start < samples.size(); start += max_block_) {
    process_block(samples.subspan(start, std::min(max_block_, samples.size() - start)));
  }
}

namespace {

// out[i] = in[i] x fade_in[i] + out[i] x fade_out[i], four samples at a
// time; with `steady` every sample takes the weights fade_in[0] and
// fade_out[0].
void crossfade(std::span<float> out, std::span<const float> in, const float* fade_in, const float* fade_out,
               bool steady) {
  using fft_core::vec::load;
  using fft_core::vec::store;
  const std::size_t n = out.size();
  const V4 steady_in = V4{} + fade_in[0];
  const V4 steady_out = V4{} + fade_out[0];
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const V4 wi = steady ? steady_in : load<V4>(fade_in + i);
    const V4 wo = steady ? steady_out : load<V4>(fade_out + i);
    store(out.data() + i, load<V4>(in.data() + i) * wi + load<V4>(out.data() + i) * wo);
  }
  for (; i < n; ++i) {
    const std::size_t j = steady ? 0 : i;
    out[i] = in[i] * fade_in[j] + out[i] * fade_out[j];
  }
}

}  // namespace

void CabModule::process_block(std::span<float> samples) {
  const std::size_t n = samples.size();
  if (fading_ && previous_ != selected_ && fade_left_ > 0) {
    std::span<float> incoming(scratch_.data(), n);
    std::copy(samples.begin(), samples.end(), incoming.begin());
    fx_core::convolver::convolver_process(convolvers_[previous_], samples);
    fx_core::convolver::convolver_process(convolvers_[selected_], incoming);
    const std::size_t r = fade_left_;
    // Sample i takes weight j = min(256, i + 256 - r): the weights from
    // 256 - r on for the first min(n, r) samples, then the last ones.
    const std::size_t m = std::min(n, r);
    crossfade(samples.first(m), incoming.first(m), fade_in_.data() + (kFadeSamples - r),
              fade_out_.data() + (kFadeSamples - r), false);
    crossfade(samples.subspan(m), incoming.subspan(m), fade_in_.data() + kFadeSamples, fade_out_.data() + kFadeSamples,
              true);
    fade_left_ = r > n ? r - n : 0;
    if (n >= r) {
      fading_ = false;
    }
  } else {
    fx_core::convolver::convolver_process(convolvers_[selected_], samples);
    fading_ = false;
  }
  // The level glides in a local (the samples could alias the member, as
  // far as the compiler knows); once a step leaves it as it is, every step
  // would, and the block takes the one level.
  float level = level_;
  const float target = level_target_;
  const float coefficient = level_coefficient_;
  if (std::bit_cast<std::uint32_t>(level + (target - level) * coefficient) == std::bit_cast<std::uint32_t>(level)) {
    for (float& x : samples) x *= level;
    return;
  }
  for (float& x : samples) {
    level = level + (target - level) * coefficient;
    x *= level;
  }
  level_ = level;
}

void CabModule::reset() {
  for (auto& c : convolvers_) {
    fx_core::convolver::convolver_reset(c);
  }
  fading_ = false;
  fade_left_ = 0;
  level_ = level_target_;
}

// ---- family -----------------------------------------------------------------

std::unique_ptr<RackModule> build_tone_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  switch (kind) {
    case ModuleKind::kEq: return std::make_unique<EqModule>(sample_rate_hz);
    case ModuleKind::kPreamp: return std::make_unique<PreampModule>(sample_rate_hz);
    case ModuleKind::kCab: return std::make_unique<CabModule>(max_block, sample_rate_hz);
    default: return nullptr;
  }
}

}  // namespace engine::service::modules
