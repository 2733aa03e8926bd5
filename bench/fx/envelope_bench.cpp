// The envelope filter and the dynamic EQ on 1 s of 48 kHz stereo, per frame
// with the parameters re-applied every frame as the graph does: a plucked
// 55 Hz bass-like tone that keeps the envelope, the swept filter and the
// dynamic band moving.
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/fx/frame_loop.hpp"
#include "fx-core/envelope/dynamic_eq.hpp"
#include "fx-core/envelope/envelope_filter.hpp"

namespace {

constexpr std::size_t kFrames = 48000;

std::vector<float> plucks() {
  std::vector<float> v(2 * kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i % 12000) / 48000.0;
    const double s =
        0.6 * std::exp(-6.0 * t) * std::sin(2.0 * std::numbers::pi * 55.0 * static_cast<double>(i) / 48000.0);
    v[2 * i] = static_cast<float>(s);
    v[2 * i + 1] = static_cast<float>(0.9 * s);
  }
  return v;
}

template <class Proc, class Apply, class Process>
void run(benchmark::State& state, Proc& p, const auto& values, Apply apply, Process process) {
  bench::run_frames(state, p, values, apply, process, plucks());
}

void BM_envelope_filter(benchmark::State& state) {
  namespace ev = fx_core::envelope;
  const auto v = ev::envelope_filter_defaults();
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
  run(state, f, v, ev::envelope_filter_apply_params, ev::envelope_filter_process);
}

void BM_dynamic_eq(benchmark::State& state) {
  namespace ev = fx_core::envelope;
  auto v = ev::dynamic_eq_defaults();
  v[ev::kDeqFrequencyHz] = 110.0;
  v[ev::kDeqThresholdDbfs] = -30.0;
  ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
  run(state, eq, v, ev::dynamic_eq_apply_params, ev::dynamic_eq_process);
}

}  // namespace

BENCHMARK(BM_envelope_filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dynamic_eq)->Unit(benchmark::kMillisecond);
