/*
 * Turns ImGui's finished draw data into a CapturedFrame that owns its geometry, and hands such a
 * frame to the CPU renderer. Backend::capture walks the draw lists, builds one mesh per drawn
 * command, and adds the font atlas as a texture change when its generation is new to this Backend.
 * Vertex colours and atlas texels both pass through premultiply. The atlas and the commands map
 * their texture ids the same way, so a mesh refers to the atlas under the id the renderer received
 * it with.
 */
#include "raster-kit/imgui/backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "raster-kit/color/pixel.hpp"

namespace raster_kit::imgui {
namespace {

using renderer::ClippedPrimitive;
using renderer::GuiMesh;

// ImGui's colours are straight alpha: red, green, blue, alpha in memory.
std::uint32_t premultiply(std::uint32_t c) {
  const std::uint32_t a = c >> 24;
  // Opaque colours come back unchanged. Otherwise each channel becomes channel * alpha / 255: red
  // 255 at alpha 128 gives 128, so 0x800000FF becomes 0x80000080.
  if (a == 255) return c;
  std::uint32_t out = a << 24;
  for (int k = 0; k < 3; ++k) out |= color::div255(color::channel(c, k) * a) << (8 * k);
  return out;
}

}  // namespace

renderer::TextureId texture_id_of(ImTextureID id) {
  return renderer::TextureId{0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id))};
}

renderer::TextureChange font_atlas_change(ImFontAtlas& atlas) {
  unsigned char* data = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsRGBA32(&data, &w, &h);
  renderer::TextureChange change;
  change.id = texture_id_of(atlas.TexID);
  change.width = static_cast<std::uint64_t>(w);
  change.height = static_cast<std::uint64_t>(h);
  change.pixels.resize(change.width * change.height);
  for (std::size_t i = 0; i < change.pixels.size(); ++i) {
    std::uint32_t p = 0;
    std::memcpy(&p, data + 4 * i, 4);
    change.pixels[i] = premultiply(p);
  }
  change.options = renderer::texture_options(renderer::TextureFilter::kLinear, renderer::TextureWrap::kClampToEdge);
  return change;
}

void Backend::install(ImGuiIO& io) {
  io.BackendRendererName = "raster-kit";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

CapturedFrame Backend::capture(const ImDrawData& dd, ImFontAtlas& atlas, std::uint64_t atlas_generation) {
  CapturedFrame frame;
  frame.pixels_per_point = dd.FramebufferScale.x;
  // Clamping at zero keeps a negative display size from reaching the unsigned conversion, which is
  // undefined for such values.
  frame.width = static_cast<std::uint64_t>(std::max(0.0f, std::round(dd.DisplaySize.x * dd.FramebufferScale.x)));
  frame.height = static_cast<std::uint64_t>(std::max(0.0f, std::round(dd.DisplaySize.y * dd.FramebufferScale.y)));
  if (!sent_generation_ || *sent_generation_ != atlas_generation) {
    frame.textures.set.push_back(font_atlas_change(atlas));
    sent_generation_ = atlas_generation;
  }
  const ImVec2 origin = dd.DisplayPos;
  for (int l = 0; l < dd.CmdListsCount; ++l) {
    const ImDrawList& list = *dd.CmdLists[l];
    // Entry v holds the new number of the list's vertex v in the mesh being built, or UINT32_MAX
    // while the mesh lacks it.
    remap_.assign(static_cast<std::size_t>(list.VtxBuffer.Size), UINT32_MAX);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      GuiMesh mesh;
      mesh.texture = texture_id_of(cmd.GetTexID());
      mesh.indices.reserve(cmd.ElemCount);
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const std::size_t idx = cmd.IdxOffset + i;
        if (idx >= static_cast<std::size_t>(list.IdxBuffer.Size)) break;
        // Indices are relative to the command's VtxOffset; adding it gives the position in the
        // list's whole vertex buffer.
        const std::size_t v = static_cast<std::size_t>(list.IdxBuffer[static_cast<int>(idx)]) + cmd.VtxOffset;
        if (v >= remap_.size()) break;
        if (remap_[v] == UINT32_MAX) {
          remap_[v] = static_cast<std::uint32_t>(mesh.vertices.size());
          const ImDrawVert& src = list.VtxBuffer[static_cast<int>(v)];
          mesh.vertices.push_back(
              {src.pos.x - origin.x, src.pos.y - origin.y, src.uv.x, src.uv.y, premultiply(src.col)});
        }
        mesh.indices.push_back(remap_[v]);
      }
      // An early break above can leave part of a triangle: 8 indices are cut to 6.
      mesh.indices.resize(mesh.indices.size() / 3 * 3);
      // Undo the renumbering marks so the next command starts afresh.
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const std::size_t idx = cmd.IdxOffset + i;
        if (idx >= static_cast<std::size_t>(list.IdxBuffer.Size)) break;
        const std::size_t v = static_cast<std::size_t>(list.IdxBuffer[static_cast<int>(idx)]) + cmd.VtxOffset;
        if (v < remap_.size()) remap_[v] = UINT32_MAX;
      }
      // ClipRect is min x, min y, max x, max y in the same space as the vertices, so it takes the
      // same shift.
      const ImVec4 c = cmd.ClipRect;
      frame.primitives.push_back(
          ClippedPrimitive{{c.x - origin.x, c.y - origin.y, c.z - origin.x, c.w - origin.y}, std::move(mesh)});
    }
  }
  return frame;
}

void render_captured(renderer::CpuRenderer& renderer, const surface::PixelBuffer& target, const CapturedFrame& frame) {
  renderer.render_frame(target, frame.primitives, frame.textures, frame.pixels_per_point);
}

}  // namespace raster_kit::imgui
