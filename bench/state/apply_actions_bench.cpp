// One frame of a knob drag through the dispatcher: BeginEdit, SetControl and
// EndEdit applied, the history entry replaced (the drag coalesces), the
// snapshot published. Target: at most 20 µs per frame on the GUI thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace {

namespace state = rumble_kiln::state;

namespace application = rumble_kiln::application;
using engine::domain::catalogue::ModuleKind;

void BM_KnobDragFrameApply(benchmark::State& bench) {
  std::string pattern = (std::filesystem::temp_directory_path() / "rk-bench-app-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  ::setenv("RUMBLE_KILN_DATA_HOME", root.c_str(), 1);
  state::ManualClock clock;
  application::AppEnvironment env;
  env.clock = clock.clock();
  env.start_audio = false;
  env.list_devices = [] { return engine::infra::audio::DeviceListingResult(engine::infra::audio::AudioDeviceLists{}); };
  auto app = application::app_new_headless(std::move(env));
  const auto& control = engine::domain::catalogue::module_descriptor(ModuleKind::kComp).controls[0];
  const float lo = control.min_value();
  const float span = control.max_value() - lo;
  // Fill the history so every stack is at its limit.
  for (int i = 0; i < 70; ++i) {
    clock.advance_ms(1000);
    application::apply_actions(*app, {application::action::SetMasterLevel{static_cast<float>(i % 20) - 10.0f}});
  }
  application::ActionQueue frame(3);
  int step = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    clock.advance_ms(16);
    const float value = lo + span * static_cast<float>(step++ % 100) / 100.0f;
    frame[0] = application::action::BeginEdit{};
    frame[1] = application::action::SetControl{static_cast<std::uint8_t>(ModuleKind::kComp), 0, value};
    frame[2] = application::action::EndEdit{};
    bench.ResumeTiming();
    application::apply_actions(*app, frame);
  }
  app.reset();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_KnobDragFrameApply);

}  // namespace
