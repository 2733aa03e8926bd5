#pragma once
// A fixed ImGui scene for the replay tool, the benchmarks and the tests:
// ImGui's demo window with several sections open, filling the display,
// stepped with a fixed time step so every run draws the same frames; an
// optional level meter in a small window of its own (its own clip
// rectangle) is the only part that changes from frame to frame.
#include <cstdint>

#include "raster-kit/imgui/backend.hpp"

struct ImGuiContext;

namespace raster_kit::imgui {

class DemoScene {
 public:
  // A display of width x height pixels at `scale` pixels per point; the font
  // is built at that density, so glyphs fall one to one on texels.
  DemoScene(std::uint64_t width, std::uint64_t height, float scale);
  ~DemoScene();
  DemoScene(const DemoScene&) = delete;
  DemoScene& operator=(const DemoScene&) = delete;

  // One frame of 1/60 s. `meter` in 0..1 draws the level meter at that
  // height; a negative value leaves it out.
  const ImDrawData& step(float meter = -1.0f);

  // Steps `frames` times (the sections open after the first) and captures
  // the last frame through `backend`.
  CapturedFrame settle(Backend& backend, int frames, float meter = -1.0f);

  CapturedFrame capture(Backend& backend);
  ImFontAtlas& atlas();
  ImGuiContext* context() const { return ctx_; }

 private:
  ImGuiContext* ctx_ = nullptr;
  std::uint64_t frame_ = 0;
};

}  // namespace raster_kit::imgui
