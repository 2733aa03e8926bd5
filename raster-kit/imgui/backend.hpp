#pragma once
// Dear ImGui's draw data into the CPU renderer.
//
// Capturing a frame copies everything the renderer needs into owned memory
// (one clipped primitive per draw command, carrying only the vertices that
// command uses, renumbered from 0; indices widened to 32 bits; positions
// relative to DisplayPos; vertex colours premultiplied), so the caller can
// let go of ImGui (and any lock around it) before rasterising, and a
// captured frame can be saved and replayed. Paint callbacks are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/expected.hpp"
#include "raster-kit/renderer/pipeline.hpp"

namespace raster_kit::imgui {

struct CapturedFrame {
  std::uint64_t width = 0, height = 0;  // framebuffer pixels
  float pixels_per_point = 1.0f;        // FramebufferScale.x
  std::vector<renderer::ClippedPrimitive> primitives;
  renderer::TexturesDelta textures;
};

// The renderer's id of an ImGui texture id.
renderer::TextureId texture_id_of(ImTextureID id);

// The font atlas as one whole-texture change: premultiplied, linear, clamped.
renderer::TextureChange font_atlas_change(ImFontAtlas& atlas);

class Backend {
 public:
  // Announces the back end to `io`: vertex offsets honoured.
  static void install(ImGuiIO& io);

  // Copies `draw_data`. The atlas is added as a texture change on the first
  // capture and whenever `atlas_generation` differs from the last one sent.
  CapturedFrame capture(const ImDrawData& draw_data, ImFontAtlas& atlas, std::uint64_t atlas_generation);

  // Sends the atlas again with the next capture (a new renderer has none).
  void resend_atlas() { sent_generation_.reset(); }

 private:
  std::optional<std::uint64_t> sent_generation_;
  std::vector<std::uint32_t> remap_;
};

// Renders a captured frame into `target` (width x height pixels).
void render_captured(renderer::CpuRenderer& renderer, const surface::PixelBuffer& target, const CapturedFrame& frame);

// Writes premultiplied pixels in `order` to a PNG file (straight alpha, RGBA).
rk::expected<void, std::string> write_png(const std::string& path, const std::vector<std::uint32_t>& pixels,
                                          std::uint64_t width, std::uint64_t height, surface::PixelOrder order);

// Renders `frame` into a cleared buffer of its size and writes it as PNG.
rk::expected<void, std::string> render_to_png(renderer::CpuRenderer& renderer, const CapturedFrame& frame,
                                              const std::string& path);

// A captured frame to and from a file of the back end's own binary form.
// Loading checks every count, size and index against the file, so a
// damaged file is refused with a sentence rather than handed to the renderer.
rk::expected<void, std::string> save_frame(const std::string& path, const CapturedFrame& frame);
rk::expected<CapturedFrame, std::string> load_frame(const std::string& path);

}  // namespace raster_kit::imgui
