/*
 * Builds one renderer per factory, since links_ is moved out, and reports its meters before
 * wrapping the renderer as a block source.
 */
#include "rumble-kiln-engine/infra/audio/output_engine.hpp"

namespace engine::infra::audio {

std::unique_ptr<audio_core::BlockSource> EngineRendererFactory::build(std::uint32_t sample_rate) {
  auto renderer = service::render::block_renderer_new(sample_rate, rack_, std::move(links_));
  if (prepared_) prepared_(renderer->chain().meters());
  return std::make_unique<RendererBlockSource>(std::move(renderer));
}

}  // namespace engine::infra::audio
