// The cab module's convolution next to a direct FIR of the same response:
// the longest cabinet response (Fifteen, 2880 taps at 48 kHz), both built on
// the same vector dot-product kernel, 1 s of mono audio in 128-sample calls.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/fx/zita_uniform.hpp"
#include "fx-core/cabinet/cabinet_ir.hpp"
#include "fx-core/cabinet/response.hpp"
#include "fx-core/convolver/engine.hpp"
#include "fx-core/convolver/kernels.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/modules/tone_modules.hpp"
#include "tools/test-support/noise.hpp"

namespace {

constexpr std::size_t kFrames = 48000;
constexpr std::size_t kCall = 128;

std::vector<float> longest_response() {
  return fx_core::cabinet::average_impulse_responses(
      fx_core::cabinet::build_cabinet_ir(fx_core::cabinet::CabinetVoicing::kFifteen, 48000));
}

std::vector<float> noise() { return test_signals::uniform_noise(kFrames, 1, 0.5f); }

// Direct-form FIR over a doubled ring, so the newest L inputs are contiguous.
class DirectFir {
 public:
  explicit DirectFir(const std::vector<float>& h) : reversed_(h.rbegin(), h.rend()), ring_(2 * h.size(), 0.0f) {}
  void process(float* x, std::size_t n) {
    const std::size_t len = reversed_.size();
    for (std::size_t i = 0; i < n; ++i) {
      ring_[w_] = x[i];
      ring_[w_ + len] = x[i];
      w_ = w_ + 1 == len ? 0 : w_ + 1;
      x[i] = fx_core::convolver::dot_product(reversed_.data(), ring_.data() + w_, len);
    }
  }

 private:
  std::vector<float> reversed_;
  std::vector<float> ring_;
  std::size_t w_ = 0;
};

void BM_cabinet_partitioned_convolver(benchmark::State& state) {
  auto conv = fx_core::convolver::convolver_new(longest_response(), 128);
  const std::vector<float> input = noise();
  std::vector<float> buffer(kFrames);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), buffer.begin());
    for (std::size_t i = 0; i < kFrames; i += kCall) {
      fx_core::convolver::convolver_process(conv, std::span<float>(buffer).subspan(i, std::min(kCall, kFrames - i)));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  bench::report_audio_rate(state, kFrames);
}

void BM_cabinet_direct_fir(benchmark::State& state) {
  DirectFir fir(longest_response());
  const std::vector<float> input = noise();
  std::vector<float> buffer(kFrames);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), buffer.begin());
    for (std::size_t i = 0; i < kFrames; i += kCall) {
      fir.process(buffer.data() + i, std::min(kCall, kFrames - i));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  bench::report_audio_rate(state, kFrames);
}

// The whole cab module (default voicing and level) in the chain's 1024-frame
// chunks.
void BM_cabinet_module(benchmark::State& state) {
  using engine::domain::catalogue::ModuleKind;
  auto cab = engine::service::modules::build_tone_module(ModuleKind::kCab, 1024, 48000.0f);
  const auto& descriptor = engine::domain::catalogue::module_descriptor(ModuleKind::kCab);
  std::array<float, engine::domain::catalogue::kModuleValueSlots> values{};
  for (std::size_t i = 0; i < descriptor.controls.size(); ++i) {
    values[i] = descriptor.controls[i].default_value;
  }
  cab->apply_params(values, descriptor);
  cab->reset();
  const std::vector<float> input = noise();
  std::vector<float> buffer(kFrames);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), buffer.begin());
    for (std::size_t i = 0; i < kFrames; i += 1024) {
      cab->process_mono(std::span<float>(buffer).subspan(i, std::min<std::size_t>(1024, kFrames - i)));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  bench::report_audio_rate(state, kFrames);
}

BENCHMARK(BM_cabinet_module)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cabinet_partitioned_convolver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cabinet_direct_fir)->Unit(benchmark::kMillisecond);

// The partitioned convolver next to zita-convolver's single uniform level
// (see zita_uniform.hpp) on the same response and 1 s of the same input in
// B-frame calls. Ours has no latency, zita B frames. Arguments: response (0 the longest cabinet
// response, else that many taps of decaying noise) and B.
std::vector<float> yardstick_response(std::size_t kind) {
  if (kind == 0) return longest_response();
  std::vector<float> r = test_signals::uniform_noise(kind, 5, 0.3f);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] *= std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(kind));
  return r;
}

void BM_convolver_vs_zita(benchmark::State& state) {
  const auto b = static_cast<std::size_t>(state.range(1));
  const std::vector<float> response = yardstick_response(static_cast<std::size_t>(state.range(0)));
  auto ours = fx_core::convolver::convolver_new(response, b);
  bench::ZitaUniform zita(response, b);
  const std::vector<float> input = noise();
  std::vector<float> buffer(kFrames);
  const std::size_t frames = kFrames / b * b;
  bench::paired_ratio(
      state, "zita", 1.0,
      [&] {
        for (std::size_t i = 0; i < frames; i += b) {
          fx_core::convolver::convolver_process(ours, std::span<float>(buffer).subspan(i, b));
        }
        benchmark::DoNotOptimize(buffer.data());
      },
      [&] { std::copy(input.begin(), input.end(), buffer.begin()); },
      [&] {
        zita.process(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
      },
      [&] { std::copy(input.begin(), input.end(), buffer.begin()); });
}

BENCHMARK(BM_convolver_vs_zita)->ArgsProduct({{0, 1024, 16384}, {64, 128, 256}})->Unit(benchmark::kMillisecond);

}  // namespace
