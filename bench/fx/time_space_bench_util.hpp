#pragma once
// Shared set-up of the echo, plate and chorus benchmarks: stereo noise,
// flush-to-zero as at the audio entry points, and the burst-then-tail
// measurement that shows whether a silent tail costs more than music.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "base/float_state.hpp"
#include "bench/bench_util.hpp"
#include "tools/test-support/noise.hpp"

namespace bench::time_space {

inline constexpr std::size_t kSecond = 48000;
inline constexpr std::size_t kBlock = 256;

inline std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  return test_signals::uniform_noise(n, seed, 0.8f);
}

inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Runs `process(left, right)` over one second in kBlock-frame blocks.
template <class Process>
void render_second(Process& process, std::vector<float>& left, std::vector<float>& right) {
  for (std::size_t i = 0; i < kSecond; i += kBlock) {
    const std::size_t n = std::min(kBlock, kSecond - i);
    process(std::span(left).subspan(i, n), std::span(right).subspan(i, n));
  }
}

// One second of noise per iteration.
template <class Process>
void burst_benchmark(benchmark::State& state, Process process) {
  rk::FloatStateGuard ftz;
  const auto l = noise(kSecond, 1), r = noise(kSecond, 2);
  std::vector<float> left, right;
  for (auto _ : state) {
    left = l;
    right = r;
    render_second(process, left, right);
    benchmark::DoNotOptimize(left.data());
  }
  report_audio_rate(state, kSecond);
}

// Per iteration: `restart()`, one second of noise (not timed), then one
// second of silence (timed). Reports the tail's cost over the burst's as
// `tail_over_burst` (target: at most 1.5).
template <class Restart, class Process>
void tail_benchmark(benchmark::State& state, Restart restart, Process process) {
  rk::FloatStateGuard ftz;
  const auto l = noise(kSecond, 3), r = noise(kSecond, 4);
  std::vector<float> left(kSecond), right(kSecond);
  double burst_s = 0.0, tail_s = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    restart();
    left = l;
    right = r;
    const double t0 = thread_cpu_seconds();
    render_second(process, left, right);
    const double t1 = thread_cpu_seconds();
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    state.ResumeTiming();
    const double t2 = thread_cpu_seconds();
    render_second(process, left, right);
    const double t3 = thread_cpu_seconds();
    benchmark::DoNotOptimize(left.data());
    burst_s += t1 - t0;
    tail_s += t3 - t2;
  }
  report_audio_rate(state, kSecond);
  state.counters["tail_over_burst"] = burst_s > 0.0 ? tail_s / burst_s : 0.0;
}

}  // namespace bench::time_space
