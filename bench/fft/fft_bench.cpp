// The project's FFTs next to FFTW's best single-precision plans
// (FFTW_MEASURE, planned before timing, out of place), which serve here only
// as a yardstick: the complex transform against FFTW's interleaved complex
// plan, the real-input transform against its real-to-complex plan. "vs_fftw"
// is our time over FFTW's, both timed in one benchmark. Both sides work on
// arrays aligned to 64 bytes, the cache line (an array of floats from
// std::vector usually is not, and then every wide load of ours spans two
// lines).
#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "bench/bench_util.hpp"
#include "fft-core/fft/prepared_fft.hpp"
#include "fft-core/fft/real_fft.hpp"
#include "tools/test-support/noise.hpp"

namespace {

namespace fft = fft_core::fft;

// Transforms per timed batch: small enough that repeated in-place forward
// transforms stay finite, large enough to hide the clock reads.
constexpr int kBatch = 8;

std::vector<float> noise(std::size_t n, unsigned seed) { return test_signals::uniform_noise(n, seed); }

// Arrays of both sides start on a 64-byte boundary (fftwf_malloc promises
// only what the widest instruction set FFTW was built for needs).
template <class T>
T* fftw_array(std::size_t n) {
  const std::size_t bytes = (n * sizeof(T) + 63) / 64 * 64;
  return static_cast<T*>(std::aligned_alloc(64, bytes));
}

// An aligned float array of ours, holding `from` or n zeros.
struct AlignedFloats {
  explicit AlignedFloats(std::size_t n) : data(fftw_array<float>(n)), size(n) { std::fill_n(data, n, 0.0f); }
  explicit AlignedFloats(const std::vector<float>& from) : AlignedFloats(from.size()) {
    std::copy(from.begin(), from.end(), data);
  }
  AlignedFloats(const AlignedFloats&) = delete;
  AlignedFloats& operator=(const AlignedFloats&) = delete;
  ~AlignedFloats() { std::free(data); }
  std::span<float> span() { return {data, size}; }
  float* data;
  std::size_t size;
};

struct FftwComplex {
  explicit FftwComplex(std::size_t n) : in(fftw_array<fftwf_complex>(n)), out(fftw_array<fftwf_complex>(n)) {
    plan = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<float> r = noise(n, 1), i = noise(n, 2);
    for (std::size_t k = 0; k < n; ++k) {
      in[k][0] = r[k];
      in[k][1] = i[k];
    }
  }
  ~FftwComplex() {
    fftwf_destroy_plan(plan);
    std::free(in);
    std::free(out);
  }
  void run() { fftwf_execute(plan); }
  fftwf_complex* in;
  fftwf_complex* out;
  fftwf_plan plan;
};

struct FftwReal {
  explicit FftwReal(std::size_t n) : in(fftw_array<float>(n)), out(fftw_array<fftwf_complex>(n / 2 + 1)) {
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
    const std::vector<float> r = noise(n, 1);
    std::copy(r.begin(), r.end(), in);
  }
  ~FftwReal() {
    fftwf_destroy_plan(plan);
    std::free(in);
    std::free(out);
  }
  void run() { fftwf_execute(plan); }
  float* in;
  fftwf_complex* out;
  fftwf_plan plan;
};

// In place on split arrays; the input is restored after every batch.
struct OursComplex {
  explicit OursComplex(std::size_t n)
      : fft(fft::prepared_fft_new(n)), in_re(noise(n, 1)), in_im(noise(n, 2)), re(in_re), im(in_im) {}
  void run() { fft::prepared_fft_forward(fft, re.span(), im.span()); }
  void restore() {
    std::copy(in_re.begin(), in_re.end(), re.data);
    std::copy(in_im.begin(), in_im.end(), im.data);
  }
  fft::PreparedFft fft;
  std::vector<float> in_re, in_im;
  AlignedFloats re, im;
};

struct OursReal {
  explicit OursReal(std::size_t n)
      : fft(fft::prepared_real_fft_new(n)), in(noise(n, 1)), re(n / 2 + 1), im(n / 2 + 1) {}
  void run() { fft::real_fft_forward(fft, in.span(), re.span(), im.span()); }
  fft::PreparedRealFft fft;
  AlignedFloats in, re, im;
};

template <class T>
void batch(T& t) {
  for (int i = 0; i < kBatch; ++i) t.run();
  benchmark::ClobberMemory();
}

void BM_fft_forward_complex(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  OursComplex ours(n);
  FftwComplex fftw(n);
  bench::paired_ratio(
      state, "fftw", kBatch, [&] { batch(ours); }, [&] { ours.restore(); }, [&] { batch(fftw); }, [] {});
}

void BM_fft_forward_real(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  OursReal ours(n);
  FftwReal fftw(n);
  bench::paired_ratio(
      state, "fftw", kBatch, [&] { batch(ours); }, [&] { batch(fftw); });
}

BENCHMARK(BM_fft_forward_complex)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_fft_forward_real)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);

}  // namespace
