#pragma once
// The default rack's block renderer at 48 kHz with links nobody else reads,
// for benchmarks that drive it directly or through the output callback. The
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
};

inline RendererRig make_renderer_rig() {
  using namespace engine::service::render;
  auto handles = sync_core::channel::snapshot_mailbox_new<RackState>(8);
  RendererLinks links{std::move(handles.taker),
                      sync_core::channel::spsc_ring_new<StereoFrame>(8192),
                      sync_core::channel::spsc_ring_new<float>(32768),
                      std::make_shared<std::atomic<bool>>(false),
                      std::make_shared<std::atomic<bool>>(true),
                      std::make_shared<std::atomic<std::uint32_t>>(0),
                      nullptr};
  auto analysis = links.analysis;
  return {block_renderer_new(48000, engine::domain::rack::default_rack_state(), std::move(links)), analysis};
}

}  // namespace bench
