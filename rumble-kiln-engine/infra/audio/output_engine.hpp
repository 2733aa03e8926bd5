#pragma once
// Binds the block renderer to the output worker: the worker builds the
// renderer on its own thread through this factory, and the stream's data
// callback drives it as a block source.
#include <cstdint>
#include <functional>
#include <memory>

#include "audio-core/device/output_callback.hpp"
#include "audio-core/worker/output_worker.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/chain_meters.hpp"
#include "rumble-kiln-engine/service/render/block_renderer.hpp"

namespace engine::infra::audio {

// The block renderer seen by the data callback. Real-time safe.
class RendererBlockSource final : public audio_core::BlockSource {
 public:
  explicit RendererBlockSource(std::unique_ptr<service::render::BlockRenderer> renderer)
      : renderer_(std::move(renderer)) {}
  void render_block(float* left, float* right, std::size_t frames) override {
    renderer_->render_block({left, frames}, {right, frames});
  }
  service::render::BlockRenderer& renderer() { return *renderer_; }

 private:
  std::unique_ptr<service::render::BlockRenderer> renderer_;
};

// Called once the engine exists with the chain's shared meters record (the
// session's engine-prepared notice); may be empty.
using EnginePreparedNotice = std::function<void(std::shared_ptr<service::chain::ChainMeters>)>;

// The renderer build inputs: everything block_renderer_new needs besides the
// sample rate, moved into the engine preparation on the worker thread.
class EngineRendererFactory final : public audio_core::RendererFactory {
 public:
  EngineRendererFactory(domain::rack::RackState rack, service::render::RendererLinks links,
                        EnginePreparedNotice prepared)
      : rack_(rack), links_(std::move(links)), prepared_(std::move(prepared)) {}

  std::unique_ptr<audio_core::BlockSource> build(std::uint32_t sample_rate) override;

 private:
  domain::rack::RackState rack_;
  service::render::RendererLinks links_;
  EnginePreparedNotice prepared_;
};

}  // namespace engine::infra::audio
