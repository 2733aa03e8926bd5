/*
 * Drives ImGui's demo window in a context of its own to give repeatable frames. The constructor
 * sets up the display, font and atlas; step builds and renders one ImGui frame; capture copies the
 * latest draw data through a Backend, and settle chains the two. While step, capture and atlas
 * leave the scene's context current, the constructor restores the one it found.
 */
#include "raster-kit/imgui/demo_scene.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace raster_kit::imgui {
namespace {

constexpr const char* kDemoWindow = "Dear ImGui Demo";
constexpr const char* kOpenSections[] = {
    "Widgets", "Basic", "Trees", "Bullets", "Text", "Layout & Scrolling", "Child windows", "Tables & Columns"};

// Marks the demo's collapsing headers and tree nodes open in its window's
// state, where ImGui keeps them.
void open_sections() {
  ImGuiWindow* w = ImGui::FindWindowByName(kDemoWindow);
  // The window exists only once a frame has drawn it.
  if (w == nullptr) return;
  for (const char* label : kOpenSections) w->StateStorage.SetInt(ImHashStr(label, 0, w->ID), 1);
}

}  // namespace

DemoScene::DemoScene(std::uint64_t width, std::uint64_t height, float scale) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  ImFontConfig font;
  // At scale 2 the glyphs are built 26 pixels high and shown at half size, 13 points, which again
  // covers 26 framebuffer pixels.
  font.SizePixels = 13.0f * scale;
  io.Fonts->AddFontDefault(&font);
  io.FontGlobalScale = 1.0f / scale;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  Backend::install(io);
  ImGui::StyleColorsDark();
  ImGui::SetCurrentContext(previous);
}

DemoScene::~DemoScene() { ImGui::DestroyContext(ctx_); }

ImFontAtlas& DemoScene::atlas() {
  ImGui::SetCurrentContext(ctx_);
  return *ImGui::GetIO().Fonts;
}

const ImDrawData& DemoScene::step(float meter) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60.0f;
  // Runs between the first and second frames: the window must exist by now, and ShowDemoWindow
  // must find the open marks when it reads them below.
  if (frame_ == 1) open_sections();
  ImGui::NewFrame();
  if (frame_ > 0) {
    ImGui::SetWindowPos(kDemoWindow, ImVec2(8, 8));
    ImGui::SetWindowSize(kDemoWindow, ImVec2(io.DisplaySize.x - 96, io.DisplaySize.y - 16));
  }
  ImGui::ShowDemoWindow();
  if (meter >= 0.0f) {
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 80, 40));
    ImGui::SetNextWindowSize(ImVec2(64, 200));
    ImGui::Begin("Meter", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(p.x, p.y), ImVec2(p.x + 20, p.y + 160), true);
    dl->AddRectFilled(ImVec2(p.x, p.y), ImVec2(p.x + 20, p.y + 160), IM_COL32(30, 30, 30, 255));
    // A meter of 0.25 puts the top 120 points down the 160-point bar; values over 1 draw it full.
    const float top = p.y + 160.0f * (1.0f - std::min(meter, 1.0f));
    dl->AddRectFilledMultiColor(ImVec2(p.x, top), ImVec2(p.x + 20, p.y + 160), IM_COL32(240, 80, 40, 255),
                                IM_COL32(240, 80, 40, 255), IM_COL32(40, 200, 90, 255), IM_COL32(40, 200, 90, 255));
    dl->PopClipRect();
    ImGui::End();
  }
  ImGui::Render();
  ++frame_;
  // The draw data belongs to the ImGui context and holds only until its next NewFrame.
  return *ImGui::GetDrawData();
}

CapturedFrame DemoScene::capture(Backend& backend) {
  ImGui::SetCurrentContext(ctx_);
  // Needs at least one step first. The generation is constant, so a Backend used only here gets
  // the atlas once, unless resend_atlas is called.
  return backend.capture(*ImGui::GetDrawData(), atlas(), 1);
}

CapturedFrame DemoScene::settle(Backend& backend, int frames, float meter) {
  for (int i = 0; i < frames; ++i) step(meter);
  return capture(backend);
}

}  // namespace raster_kit::imgui
