// rk-plugin-host <bundle>: loads a VST3 bundle with the project's test host,
// prints its factory and class information, creates and initialises the
// effect, reads its buses and parameters, and runs two seconds of a 55 Hz
// sine at 48 kHz in 256-frame blocks. Exit status 0 when every step worked
// and the output is finite.
//
// rk-plugin-host --editor x11|surface [--instances N] [--scale S]
//   [--screenshot FILE] [--voice K]... [--input-frames F] [--cycles C] <bundle>:
// opens the editor of N instances at once (see editor_mode.hpp).
//
// rk-plugin-host --window-shot WINDOW FILE [X,Y,W,H]: a PNG of an X window,
// with the share of it that is drawn (not black) and a digest of a region.
// --window-close WINDOW: asks the window's owner to close it
// (WM_DELETE_WINDOW). --window-embedded WINDOW: the editor's window below
// it. --window-find WINDOW RRGGBB: where the window shows that colour.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/plugin-host/editor_mode.hpp"
#include "tools/plugin-host/host.hpp"

using namespace plugin_host;

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "rk-plugin-host: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if ((argc == 4 || argc == 5) && mode == "--window-shot") {
    return run_window_shot(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  }
  if (argc == 3 && mode == "--window-close") return run_window_close(argv[2]);
  if (argc == 3 && mode == "--window-embedded") return run_window_embedded(argv[2]);
  if (argc == 4 && mode == "--window-find") return run_window_find(argv[2], argv[3]);
  if (argc > 2) {
    EditorModeOptions options;
    std::string error;
    if (!parse_editor_options(argc, argv, options, error)) {
      std::fprintf(stderr, "rk-plugin-host: %s\n", error.c_str());
      return 2;
    }
    return run_editor_mode(options);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: rk-plugin-host <bundle.vst3>\n");
    return 2;
  }
  std::string error;
  auto module = LoadedModule::open(argv[1], &error);
  if (!module) return fail(("cannot load the bundle: " + error).c_str());
  wire::IFactory* factory = module->factory();
  if (factory == nullptr) return fail("GetPluginFactory returned null");
  int status = 0;
  {
    wire::FactoryRecord info{};
    factory->factory_info(&info);
    std::printf("vendor: %s\nclasses: %d\n", info.vendor, factory->class_count());
    wire::ClassRecord2 c{};
    if (factory->class_info2(0, &c) != wire::kOk) return fail("getClassInfo2 failed");
    std::printf("class: %s (%s, %s), version %s, %s\n", c.base.name, c.base.category, c.sub_categories, c.version,
                c.sdk_version);
    auto instance = Instance::create(factory);
    if (!instance) return fail("createInstance failed");
    instance->component->initialize(nullptr);
    instance->controller->initialize(nullptr);
    for (int dir = 0; dir < 2; ++dir) {
      wire::BusRecord bus{};
      if (instance->component->bus_info(0, dir, 0, &bus) != wire::kOk) return fail("getBusInfo failed");
      std::printf("%s bus: %s, %d channels\n", dir == 0 ? "input" : "output", utf8_of(bus.name, 128).c_str(),
                  bus.channel_count);
    }
    std::printf("parameters: %d\n", instance->controller->parameter_count());
    wire::Setup setup{0, 0, 256, 48000.0};
    if (instance->processor->setup(&setup) != wire::kOk) return fail("setupProcessing refused");
    instance->component->set_active(1);
    instance->processor->set_processing(1);
    SineBlock sine(256);
    double sum = 0.0;
    bool finite = true;
    for (int b = 0; b < 375; ++b) {
      sine.fill();
      if (instance->processor->process(&sine.block) != wire::kOk) return fail("process failed");
      for (int i = 0; i < 256; ++i) {
        finite = finite && std::isfinite(sine.out.data[0][i]) && std::isfinite(sine.out.data[1][i]);
        sum += static_cast<double>(sine.out.data[0][i]) * sine.out.data[0][i];
      }
    }
    const double rms_db = 10.0 * std::log10(sum / static_cast<double>(sine.frame) + 1e-30);
    std::printf("latency: %u samples\noutput: %.1f dBFS rms, %s\n", instance->processor->latency(), rms_db,
                finite ? "finite" : "NOT FINITE");
    if (!finite || rms_db < -60.0) status = 1;
    instance->processor->set_processing(0);
    instance->component->set_active(0);
    instance->controller->terminate();
    instance->component->terminate();
  }
  factory->release();
  return status;
}
