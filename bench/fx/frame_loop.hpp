#pragma once
// The per-frame benchmark loop of processors the graph drives frame by frame:
// the parameters are handed over before every frame, as the graph does, and
// the loop runs with flush-to-zero set, as at the audio entry points.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench/bench_util.hpp"
#include "base/float_state.hpp"

namespace bench {

// `input` holds interleaved stereo frames; `apply(p, values)` and
// `process(p, left, right) -> {left, right}` run once per frame.
template <class Proc, class Values, class Apply, class Process>
void run_frames(benchmark::State& state, Proc& p, const Values& values, Apply apply, Process process,
                const std::vector<float>& input) {
  const std::size_t frames = input.size() / 2;
  std::vector<float> out(2 * frames);
  rk::FloatStateGuard ftz;
  for (auto _ : state) {
    for (std::size_t i = 0; i < frames; ++i) {
      apply(p, values);
      const auto y = process(p, input[2 * i], input[2 * i + 1]);
      out[2 * i] = y.left;
      out[2 * i + 1] = y.right;
    }
    benchmark::DoNotOptimize(out.data());
  }
  report_audio_rate(state, frames);
}

}  // namespace bench
