#include "fx-core/saturation/oversampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fx_core::saturation {

double bessel_i0(double x) {
  // sum over k of ((x/2)^k / k!)^2, stopping after the first term below
  // 1e-12 of the running sum or after 24 terms beyond the leading 1.
  const double half = x / 2.0;
  double sum = 1.0;
  double term = 1.0;  // (x/2)^k / k!
  for (int k = 1; k <= 24; ++k) {
    term *= half / k;
    const double t = term * term;
    sum += t;
    if (t < 1e-12 * sum) break;
  }
  return sum;
}

std::array<float, kHalfbandTaps> halfband_coefficients() {
  std::array<float, kHalfbandTaps> h{};
  const double norm = bessel_i0(8.0);
  for (std::size_t j = 0; j < kHalfbandTaps; ++j) {
    const double e = 2.0 * static_cast<double>(j) - 23.0;
    const double r = e / 23.0;
    const double sinc = std::sin(e * std::numbers::pi / 2.0) / (e * std::numbers::pi);
    h[j] = static_cast<float>(sinc * bessel_i0(8.0 * std::sqrt(1.0 - r * r)) / norm);
  }
  return h;
}

std::array<float, kDecimationTaps> decimation_fir() {
  std::array<float, kDecimationTaps> d{};
  const double norm = bessel_i0(7.0);
  for (std::size_t i = 0; i < kDecimationTaps; ++i) {
    if (i == 39) {
      d[i] = 0.435f;
      continue;
    }
    const double c = static_cast<double>(i) - 39.0;
    const double r = c / 39.0;
    const double sinc = std::sin(0.435 * std::numbers::pi * c) / (std::numbers::pi * c);
    d[i] = static_cast<float>(sinc * bessel_i0(7.0 * std::sqrt(1.0 - r * r)) / norm);
  }
  return d;
}

Oversampler::Oversampler(OversamplingFactor factor, std::size_t reserve_block, const FirKernels& kernels)
    : factor_(factor), kernels_(&kernels) {
  const auto h = halfband_coefficients();
  const auto d = decimation_fir();
  // Windows are read oldest first, so each table is stored reversed: window
  // slot j meets the tap of the sample 23 - j (or 39 - j pairs) back.
  for (std::size_t j = 0; j < kHalfbandTaps; ++j) {
    interp_taps_[j] = 2.0f * h[kHalfbandTaps - 1 - j];  // x2: zero-stuffing gain (exact)
    halfband_taps_[j] = h[kHalfbandTaps - 1 - j];
  }
  for (std::size_t j = 0; j < kFirDotLong; ++j) {
    const std::size_t pairs_back = kFirDotLong - 1 - j;                     // 39 .. 0
    final_second_taps_[j] = d[2 * pairs_back];                              // even taps
    final_first_taps_[j] = pairs_back < 39 ? d[2 * pairs_back + 1] : 0.0f;  // odd taps
  }
  reserve(std::max(reserve_block, kMinReservedBlock));
}

void Oversampler::set_factor(OversamplingFactor factor) {
  factor_ = factor;
  reset();
}

void Oversampler::reserve(std::size_t block) {
  if (block <= reserved_) return;
  reserved_ = block;
  scratch2_.resize(2 * block);
  scratch4_.resize(4 * block);
  // The widest linear run: 2 x block samples after up to 39 of history.
  work_a_.resize(2 * block + kFirDotLong);
  work_b_.resize(2 * block + kFirDotLong);
  work_out_.resize(2 * block);
}

namespace {

// A ring of `len` samples held twice over (2 x len floats): the sample at
// position p sits at p and p + len, so the newest k <= len samples are
// contiguous, oldest first, at [p + len - k + 1, p + len].
inline void ring_write(float* ring, unsigned len, unsigned p, float x) {
  ring[p] = x;
  ring[p + len] = x;
}

inline void ring_newest(const float* ring, unsigned len, unsigned p, unsigned k, float* dst) {
  std::memcpy(dst, ring + p + len - k + 1, k * sizeof(float));
}

// Pushes one (first, second) pair into the two phase rings of a decimator
// (doubled rings of `len`, a power of two); returns the pair's slot.
template <class Decimator>
unsigned push_pair(Decimator& s, unsigned len, float first, float second) {
  const unsigned p = (s.position + 1u) & (len - 1u);
  ring_write(s.first.data(), len, p, first);
  ring_write(s.second.data(), len, p, second);
  s.position = static_cast<std::uint8_t>(p);
  return p;
}

// Pushes the m interleaved (first, second) pairs of `in` into a decimator's
// rings; only the newest `len` pairs can still matter to them.
template <class Decimator>
void push_pairs(Decimator& s, unsigned len, std::span<const float> in, std::size_t m) {
  const std::size_t start = m > len ? m - len : 0;
  unsigned p = static_cast<unsigned>((s.position + start) & (len - 1u));
  for (std::size_t i = start; i < m; ++i) {
    p = (p + 1u) & (len - 1u);
    ring_write(s.first.data(), len, p, in[2 * i]);
    ring_write(s.second.data(), len, p, in[2 * i + 1]);
  }
  s.position = static_cast<std::uint8_t>((s.position + m) & (len - 1u));
}

}  // namespace

void Oversampler::reset() {
  stage1_up_ = {};
  stage2_up_ = {};
  stage2_down_ = {};
  final_ = {};
}

void Oversampler::interpolate_one(InterpolatorStage& stage, float x, float* out) {
  const unsigned p = (stage.position + 1u) & 31u;
  stage.ring[p] = x;
  stage.ring[p + 32] = x;
  stage.position = static_cast<std::uint8_t>(p);
  // Newest 24 samples: ring[p + 9 .. p + 32]; the centre x11 is ring[p + 21].
  out[0] = kernels_->dot_short(stage.ring.data() + p + 9, interp_taps_.data());
  out[1] = stage.ring[p + 21];
}

void Oversampler::interpolate(InterpolatorStage& stage, std::span<const float> in, std::span<float> out) {
  // x: the newest 23 samples of history, then the block; output i's window
  // is x[i .. i + 23] and its centre sample x[i + 12].
  constexpr unsigned kHistory = kHalfbandTaps - 1;
  const std::size_t n = in.size();
  float* x = work_a_.data();
  ring_newest(stage.ring.data(), 32, stage.position, kHistory, x);
  std::copy(in.begin(), in.end(), x + kHistory);
  float* even = work_out_.data();
  kernels_->fir_block(x, interp_taps_.data(), kHalfbandTaps, even, n);
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = even[i];
    out[2 * i + 1] = x[i + 12];
  }
  // Only the newest 32 samples can still matter to the ring.
  const std::size_t start = n > 32 ? n - 32 : 0;
  unsigned p = static_cast<unsigned>((stage.position + start) & 31u);
  for (std::size_t i = start; i < n; ++i) {
    p = (p + 1u) & 31u;
    ring_write(stage.ring.data(), 32, p, in[i]);
  }
  stage.position = static_cast<std::uint8_t>((stage.position + n) & 31u);
}

float Oversampler::decimate_halfband_one(float first, float second) {
  HalfbandDecimator& s = stage2_down_;
  const unsigned p = push_pair(s, 32, first, second);
  // u_2k (k = 0..23) are the newest 24 second samples; u_23 is the first
  // sample of the pair 11 pairs back.
  return 0.5f * s.first[p + 21] + kernels_->dot_short(s.second.data() + p + 9, halfband_taps_.data());
}

void Oversampler::decimate_halfband(std::span<const float> in, std::span<float> out) {
  // second: 23 samples of history then the block's second samples; first:
  // 11 of history then the block's first samples. Output i meets
  // second[i .. i + 23] and first[i].
  HalfbandDecimator& s = stage2_down_;
  const std::size_t m = out.size();
  float* second = work_a_.data();
  float* first = work_b_.data();
  ring_newest(s.second.data(), 32, s.position, kHalfbandTaps - 1, second);
  ring_newest(s.first.data(), 32, s.position, 11, first);
  for (std::size_t i = 0; i < m; ++i) {
    first[11 + i] = in[2 * i];
    second[kHalfbandTaps - 1 + i] = in[2 * i + 1];
  }
  kernels_->fir_block(second, halfband_taps_.data(), kHalfbandTaps, out.data(), m);
  for (std::size_t i = 0; i < m; ++i) out[i] = 0.5f * first[i] + out[i];
  push_pairs(s, 32, in, m);
}

float Oversampler::decimate_final_one(float first, float second) {
  FinalDecimator& s = final_;
  const unsigned p = push_pair(s, 64, first, second);
  // The newest 40 pairs: [p + 25 .. p + 64] in each phase.
  return kernels_->dot_long(s.second.data() + p + 25, final_second_taps_.data()) +
         kernels_->dot_long(s.first.data() + p + 25, final_first_taps_.data());
}

void Oversampler::decimate_final(std::span<const float> in, std::span<float> out) {
  // Both phases: 39 samples of history then the block's samples; output i
  // meets [i .. i + 39] of each.
  FinalDecimator& s = final_;
  constexpr unsigned kHistory = kFirDotLong - 1;
  const std::size_t m = out.size();
  float* second = work_a_.data();
  float* first = work_b_.data();
  ring_newest(s.second.data(), 64, s.position, kHistory, second);
  ring_newest(s.first.data(), 64, s.position, kHistory, first);
  for (std::size_t i = 0; i < m; ++i) {
    first[kHistory + i] = in[2 * i];
    second[kHistory + i] = in[2 * i + 1];
  }
  float* odd = work_out_.data();
  kernels_->fir_block(second, final_second_taps_.data(), kFirDotLong, out.data(), m);
  kernels_->fir_block(first, final_first_taps_.data(), kFirDotLong, odd, m);
  for (std::size_t i = 0; i < m; ++i) out[i] += odd[i];
  push_pairs(s, 64, in, m);
}

std::array<float, 4> Oversampler::up_4x(float x) {
  float two[2];
  interpolate_one(stage1_up_, x, two);
  std::array<float, 4> four{};
  interpolate_one(stage2_up_, two[0], four.data());
  interpolate_one(stage2_up_, two[1], four.data() + 2);
  return four;
}

float Oversampler::down_4x(const std::array<float, 4>& shaped) {
  const float a = decimate_halfband_one(shaped[0], shaped[1]);
  const float b = decimate_halfband_one(shaped[2], shaped[3]);
  return decimate_final_one(a, b);
}

}  // namespace fx_core::saturation
