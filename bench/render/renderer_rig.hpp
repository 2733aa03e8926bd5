#pragma once
// A rack's block renderer (the default rack unless told) at 48 kHz with links
// nobody else reads, for benchmarks that drive it directly or through the
// output callback; the demo riff plays until `riff_playing` is cleared. The
// caller drains the analysis ring after each block so that it never fills.
#include <atomic>
#include <cstdint>
#include <memory>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/render/block_renderer.hpp"

namespace bench {

struct RendererRig {
  std::unique_ptr<engine::service::render::BlockRenderer> renderer;
  std::shared_ptr<engine::service::render::AnalysisRing> analysis;
  engine::service::render::SharedSwitch riff_playing;
};

// The rack with all 16 modules in the chain, enabled at their defaults.
inline engine::domain::rack::RackState all_sixteen_rack() {
  namespace rack = engine::domain::rack;
  auto r = rack::default_rack_state();
  for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
    const auto kind = static_cast<rack::ModuleKind>(k);
    rack::rack_chain_insert(r, kind);
    rack::rack_module(r, kind).enabled = true;
  }
  return r;
}

inline RendererRig make_renderer_rig(
    const engine::domain::rack::RackState& rack = engine::domain::rack::default_rack_state()) {
  using namespace engine::service::render;
  auto handles = sync_core::channel::snapshot_mailbox_new<RackState>(8);
  RendererLinks links{std::move(handles.taker),
                      sync_core::channel::spsc_ring_new<StereoFrame>(8192),
                      sync_core::channel::spsc_ring_new<float>(32768),
                      std::make_shared<std::atomic<bool>>(false),
                      std::make_shared<std::atomic<bool>>(true),
                      std::make_shared<std::atomic<std::uint32_t>>(0),
                      nullptr,
                      nullptr};
  auto analysis = links.analysis;
  auto riff_playing = links.riff_playing;
  return {block_renderer_new(48000, rack, std::move(links)), analysis, riff_playing};
}

}  // namespace bench
