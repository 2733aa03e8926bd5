/*
 * Folds a frame's ImGui draw data into one 64-bit number: display rectangle and scale first, then
 * each list's vertices, indices and commands in drawing order.
 */
#include "orvix-kit/runtime/draw_fingerprint.hpp"

#include <imgui.h>

#include <functional>
#include <string_view>

namespace orvix_kit::runtime {
namespace {

struct Fingerprint {
  std::uint64_t value = 0x9e3779b97f4a7c15ull;
  // The size is mixed in after the hash, so even an empty buffer (size 0) moves the value on.
  void add_bytes(const void* data, std::size_t size) {
    add(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size)));
    add(size);
  }
  // Each step shifts and adds the value so far, so order counts as well as content.
  void add(std::uint64_t v) { value ^= v + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2); }
};

}  // namespace

std::uint64_t draw_data_fingerprint(const ImDrawData& d) {
  Fingerprint f;
  for (const ImVec2& v : {d.DisplayPos, d.DisplaySize, d.FramebufferScale}) f.add_bytes(&v, sizeof v);
  f.add(static_cast<std::uint64_t>(d.CmdListsCount));
  for (int l = 0; l < d.CmdListsCount; ++l) {
    const ImDrawList& list = *d.CmdLists[l];
    f.add_bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    f.add_bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Added field by field: hashing the whole ImDrawCmd would take in padding bytes, which may
      // differ between equal commands.
      f.add_bytes(&cmd.ClipRect, sizeof cmd.ClipRect);
      f.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
      f.add(static_cast<std::uint64_t>(cmd.VtxOffset));
      f.add(static_cast<std::uint64_t>(cmd.IdxOffset));
      f.add(static_cast<std::uint64_t>(cmd.ElemCount));
      f.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.UserCallback)));
    }
  }
  return f.value;
}

}  // namespace orvix_kit::runtime
