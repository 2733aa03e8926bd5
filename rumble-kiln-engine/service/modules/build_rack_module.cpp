#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"

#include <fmt/format.h>

#include "base/fatal.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"

// Family headers, one slot per family. A family adds its include under its
// own slot (the slots are apart so that families merge without conflict).
// dynamics (gate, comp, drive, limiter):
#include "rumble-kiln-engine/service/modules/dynamics_modules.hpp"

// tone (eq, preamp, cab):
#include "rumble-kiln-engine/service/modules/tone_modules.hpp"

// time and space (chorus, delay, reverb):
#include "rumble-kiln-engine/service/modules/time_space_modules.hpp"

// graph-backed (octave, envelope, dynamic-eq, expander, acoustic-room, stereo-image):
#include "rumble-kiln-engine/service/modules/graph_modules.hpp"

namespace engine::service::modules {
namespace {

// The families asked in turn, one slot each as above; a family adds its
// builder under its own slot.
constexpr RackModuleFamily kFamilies[] = {
    // dynamics:
    build_dynamics_module,

    // tone:
    build_tone_module,

    // time and space:
    build_time_space_module,

    // graph-backed:
    build_graph_module,
};

}  // namespace

std::unique_ptr<RackModule> build_rack_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  (void)control_keys();  // packed before any adapter reads its controls
  for (RackModuleFamily family : kFamilies) {
    if (auto module = family(kind, max_block, sample_rate_hz)) return module;
  }
  // Every kind has an adapter; a kind that none builds is a broken build,
  // never a silent pass-through that would sound like a bypassed module.
  rk::fatal(fmt::format("no adapter builds rack module kind {}", static_cast<unsigned>(kind)));
}

}  // namespace engine::service::modules
