// One module card's painting, headless: twelve knobs, three 128-point glow
// lines, two glow dots, the band decay bars and a footswitch. Only the
// painting inside each frame is timed. Target: at most 0.25 ms a card.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-studio-kit/tests/sample_card.hpp"

namespace {

void BM_studio_card_paint(benchmark::State& state) {
  orvix_kit::testing::KitFixture kit;
  std::optional<orvix_studio_kit::sample::SampleCard> card;
  for (auto _ : state) {
    double seconds = 0.0;
    kit.frame([&](orvix_kit::runtime::Region& root) {
      if (!card) card.emplace(root);
      const auto start = std::chrono::steady_clock::now();
      card->paint(root);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_studio_card_paint)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
