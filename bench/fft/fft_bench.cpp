// PreparedFft complex forward transform next to FFTW's single-precision
// split-array transform (FFTW_MEASURE, in place), which serves here only as
// a yardstick. BM_fft_forward_ratio reports our time over FFTW's.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench/bench_util.hpp"
#include "fft-core/fft/prepared_fft.hpp"
#include "tools/test-support/noise.hpp"

namespace {

using fft_core::fft::PreparedFft;

std::vector<float> noise(std::size_t n, unsigned seed) { return test_signals::uniform_noise(n, seed); }

struct FftwSplit {
  explicit FftwSplit(std::size_t n) : re(static_cast<float*>(fftwf_malloc(n * sizeof(float)))),
                                      im(static_cast<float*>(fftwf_malloc(n * sizeof(float)))) {
    fftwf_iodim dim{static_cast<int>(n), 1, 1};
    plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    const std::vector<float> r = noise(n, 1), i = noise(n, 2);
    std::copy(r.begin(), r.end(), re);
    std::copy(i.begin(), i.end(), im);
  }
  ~FftwSplit() {
    fftwf_destroy_plan(plan);
    fftwf_free(re);
    fftwf_free(im);
  }
  void run() { fftwf_execute_split_dft(plan, re, im, re, im); }
  float* re;
  float* im;
  fftwf_plan plan;
};

struct Ours {
  explicit Ours(std::size_t n) : fft(fft_core::fft::prepared_fft_new(n)), re(noise(n, 1)), im(noise(n, 2)) {}
  void run() { fft_core::fft::prepared_fft_forward(fft, re, im); }
  PreparedFft fft;
  std::vector<float> re;
  std::vector<float> im;
};

// Keep repeated transforms bounded: rescale now and then.
template <class T>
void tame(T& t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    t.re[i] = std::clamp(t.re[i], -1.0f, 1.0f);
    t.im[i] = std::clamp(t.im[i], -1.0f, 1.0f);
  }
}

void BM_fft_forward_prepared(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Ours ours(n);
  for (auto _ : state) {
    ours.run();
    benchmark::DoNotOptimize(ours.re.data());
    state.PauseTiming();
    tame(ours, n);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_fft_forward_fftw(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  FftwSplit fftw(n);
  for (auto _ : state) {
    fftw.run();
    benchmark::DoNotOptimize(fftw.re);
    state.PauseTiming();
    tame(fftw, n);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

template <class T>
double seconds_per_transform(T& t, std::size_t n, int repeats) {
  double best = 1e30;
  for (int r = 0; r < 5; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
      t.run();
    }
    const auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(stop - start).count() / repeats);
    tame(t, n);
  }
  return best;
}

// Both transforms timed side by side in one process; "vs_fftw" = ours / FFTW.
void BM_fft_forward_ratio(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Ours ours(n);
  FftwSplit fftw(n);
  const int repeats = static_cast<int>(std::max<std::size_t>(16, (1u << 20) / n));
  double ours_s = 0.0;
  double fftw_s = 0.0;
  for (auto _ : state) {
    ours_s = seconds_per_transform(ours, n, repeats);
    fftw_s = seconds_per_transform(fftw, n, repeats);
  }
  state.counters["ours_us"] = ours_s * 1e6;
  state.counters["fftw_us"] = fftw_s * 1e6;
  state.counters["vs_fftw"] = ours_s / fftw_s;
}

BENCHMARK(BM_fft_forward_prepared)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_fft_forward_fftw)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_fft_forward_ratio)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Iterations(3);

}  // namespace
