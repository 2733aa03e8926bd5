#pragma once
// Construction of the module adapters.
//
// Each family of adapters lives in service/modules/<family>_modules.* and
// exposes one builder of the RackModuleFamily shape, e.g.
//     std::unique_ptr<RackModule> build_tone_module(ModuleKind, std::size_t, float);
// that returns the adapter for the kinds it serves and null for every other
// kind. build_rack_module asks the families in turn (build_rack_module.cpp
// has one include slot and one list slot per family); every one of the 16
// kinds is served.
#include <cstddef>
#include <memory>

#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// A family's builder: the adapter for `kind`, or null when the family does not
// serve that kind. `sample_rate_hz` is already floored at 8000 Hz.
using RackModuleFamily = std::unique_ptr<RackModule> (*)(ModuleKind kind, std::size_t max_block, float sample_rate_hz);

// The adapter of `kind`, sized for blocks of up to `max_block` frames at the
// rate; never null (a kind without an adapter aborts: a broken build).
// Allocates; never call it on the audio thread.
std::unique_ptr<RackModule> build_rack_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz);

}  // namespace engine::service::modules
