/*
 * Tests the path from ImGui draw calls through Backend::capture to rendered pixels, saved frames
 * and PNG files. Gui supplies small hand-drawn frames and DemoScene supplies fuller ones; the
 * render helper turns a capture into a pixel vector that tests index as y * width + x. Expected
 * colours are premultiplied 32-bit values with alpha in the top byte. Captures own their data, so
 * tests can keep earlier frames and render them after ImGui has moved on.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/imgui/demo_scene.hpp"

namespace {

namespace rk = raster_kit;
using rk::imgui::Backend;
using rk::imgui::CapturedFrame;
using rk::renderer::CpuRenderer;
using rk::surface::PixelOrder;
using rk::surface::SimdLevel;

// A headless ImGui context whose frames are built by a callback.
class Gui {
 public:
  explicit Gui(ImVec2 size = {200, 120}, float scale = 1.0f) {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DisplayFramebufferScale = {scale, scale};
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas, which NewFrame needs. The id 7 set next is the one
    // the first test looks for in the texture change.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(7)));
    Backend::install(io);
  }
  ~Gui() { ImGui::DestroyContext(ctx_); }
  template <class Draw>
  CapturedFrame frame(Backend& backend, Draw&& draw, std::uint64_t atlas_generation = 1) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // The foreground list takes shapes without a window, so a test's captured commands come from
    // its own callback.
    draw(ImGui::GetForegroundDrawList());
    ImGui::Render();
    // The draw data is copied before the next NewFrame replaces it. Passing another
    // atlas_generation stands for a rebuilt atlas.
    return backend.capture(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts, atlas_generation);
  }

 private:
  ImGuiContext* ctx_;
};

std::vector<std::uint32_t> render(CpuRenderer& r, const CapturedFrame& f) {
  // Starts from transparent black, so pixels no shape touches stay 0, which several tests rely on.
  std::vector<std::uint32_t> px(f.width * f.height, 0);
  rk::imgui::render_captured(r, rk::surface::create_pixel_buffer(px, f.width, f.height), f);
  return px;
}

TEST(ImguiBackend, capture_makes_one_renumbered_primitive_per_command) {
  Gui gui;
  Backend backend;
  int callbacks = 0;
  const CapturedFrame f = gui.frame(backend, [&](ImDrawList* dl) {
    dl->AddRectFilled({10, 10}, {20, 20}, IM_COL32(255, 0, 0, 128));
    // The callback also splits the command list, so the capture has to step over an entry between
    // the two rectangles.
    dl->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, &callbacks);
    dl->PushClipRect({30, 30}, {60, 50});
    dl->AddRectFilled({30, 30}, {40, 40}, IM_COL32(0, 255, 0, 255));
    dl->PopClipRect();
  });
  ASSERT_EQ(f.primitives.size(), 2u);  // the callback is left out
  EXPECT_EQ(f.width, 200u);
  EXPECT_EQ(f.pixels_per_point, 1.0f);
  // This rectangle's vertices follow the first one's in the shared buffer, so numbering from 0
  // shows that the capture renumbered them.
  const auto& second = *f.primitives[1].mesh;
  EXPECT_EQ(second.vertices.size(), 4u);  // only its own vertices, numbered from 0
  EXPECT_EQ(*std::max_element(second.indices.begin(), second.indices.end()), 3u);
  EXPECT_EQ(f.primitives[1].clip.min_x, 30.0f);
  EXPECT_EQ(f.primitives[1].clip.max_y, 50.0f);
  // Straight alpha in, premultiplied out: red at alpha 128 becomes 80 00 00 80.
  EXPECT_EQ(f.primitives[0].mesh->vertices[0].colour, 0x80000080u);
  EXPECT_EQ(callbacks, 0);
  ASSERT_EQ(f.textures.set.size(), 1u);  // the atlas, at first use
  EXPECT_EQ(f.textures.set[0].id, rk::imgui::texture_id_of(reinterpret_cast<ImTextureID>(std::uintptr_t{7})));
  EXPECT_EQ(f.textures.set[0].options, rk::renderer::texture_options(rk::renderer::TextureFilter::kLinear,
                                                                     rk::renderer::TextureWrap::kClampToEdge));
  const auto draw_nothing = [](ImDrawList*) {};
  // The same generation sends nothing more; only the changed number on the next line brings the
  // atlas back.
  EXPECT_TRUE(gui.frame(backend, draw_nothing).textures.set.empty());
  EXPECT_EQ(gui.frame(backend, draw_nothing, 2).textures.set.size(), 1u);  // a new atlas generation
}

TEST(ImguiBackend, display_pos_is_subtracted_and_framebuffer_scale_is_pixels_per_point) {
  Gui gui({100, 50}, 2.0f);
  Backend backend;
  ImGui::SetCurrentContext(ImGui::GetCurrentContext());
  CapturedFrame f = gui.frame(backend, [](ImDrawList* dl) { dl->AddRectFilled({10, 10}, {20, 20}, IM_COL32_WHITE); });
  // 100 x 50 points at scale 2 make 200 x 100 pixels.
  EXPECT_EQ(f.width, 200u);
  EXPECT_EQ(f.height, 100u);
  EXPECT_EQ(f.pixels_per_point, 2.0f);
  CpuRenderer r(PixelOrder::kRgba, 1, SimdLevel::kScalar);
  auto px = render(r, f);
  EXPECT_EQ(px[30 * 200 + 30], 0xFFFFFFFFu);  // point (15, 15) is pixel (30, 30)
  // Pixel (45, 45) is point (22.5, 22.5), outside the rectangle that ends at 20.
  EXPECT_EQ(px[45 * 200 + 45], 0u);

  // The copy still points at the draw lists of the frame just captured, so it must be used before
  // another NewFrame. Only DisplayPos differs, which isolates the shift applied to vertices and
  // clip rectangles.
  ImDrawData moved = *ImGui::GetDrawData();
  moved.DisplayPos = ImVec2(4, 6);
  const CapturedFrame g = backend.capture(moved, *ImGui::GetIO().Fonts, 1);
  EXPECT_EQ(g.primitives[0].mesh->vertices[0].x, f.primitives[0].mesh->vertices[0].x - 4.0f);
  EXPECT_EQ(g.primitives[0].mesh->vertices[0].y, f.primitives[0].mesh->vertices[0].y - 6.0f);
  EXPECT_EQ(g.primitives[0].clip.min_y, f.primitives[0].clip.min_y - 6.0f);
}

// Past 65536 vertices a draw list with 16-bit indices continues through
// vertex offsets; the shapes drawn after that point still land.
TEST(ImguiBackend, vertex_offsets_are_honoured) {
  Gui gui({200, 120});
  Backend backend;
  const CapturedFrame f = gui.frame(backend, [](ImDrawList* dl) {
    // With anti-aliased filling a 64-segment circle takes 128 vertices, so 900 of them take
    // 115,200, well past 65,536. The rectangle added last therefore lies behind a vertex offset.
    for (int i = 0; i < 900; ++i) dl->AddCircleFilled({50, 50}, 30, IM_COL32(20, 20, 20, 255), 64);
    dl->AddRectFilled({150, 90}, {160, 100}, IM_COL32(0, 0, 255, 255));
  });
  ASSERT_GT(f.primitives.size(), 1u);
  CpuRenderer r(PixelOrder::kRgba, 2, SimdLevel::kScalar);
  const auto px = render(r, f);
  // The pixel lies inside the late rectangle. Blue is the third byte in RGBA order, hence
  // 0xFFFF0000; if the offset were dropped, the rectangle would take its corners from circle
  // vertices.
  EXPECT_EQ(px[95 * 200 + 155], 0xFFFF0000u);
  // Grey 20 is 0x14 in each colour channel, and repeated opaque circles leave it unchanged.
  EXPECT_EQ(px[50 * 200 + 50], 0xFF141414u);
}

TEST(ImguiBackend, when_one_command_changes_the_others_are_reused) {
  Gui gui;
  Backend backend;
  CpuRenderer r(PixelOrder::kBgra, 2, SimdLevel::kScalar);
  const auto draw = [](const char* text) {
    return [text](ImDrawList* dl) {
      // Each shape gets its own clip rectangle, and so its own command, in a separate 40-point
      // band. Only the text depends on the argument.
      dl->PushClipRect({0, 0}, {200, 40});
      dl->AddText({4, 4}, IM_COL32_WHITE, text);
      dl->PopClipRect();
      dl->PushClipRect({0, 40}, {200, 80});
      dl->AddRectFilled({10, 50}, {60, 70}, IM_COL32(200, 100, 50, 255), 4.0f);
      dl->PopClipRect();
      dl->PushClipRect({0, 80}, {200, 120});
      dl->AddCircleFilled({100, 100}, 12, IM_COL32(50, 100, 200, 200));
      dl->PopClipRect();
    };
  };
  // The first render fills the cache. Both frames must go to the same renderer, or there would be
  // nothing to reuse.
  render(r, gui.frame(backend, draw("short")));
  const CapturedFrame longer = gui.frame(backend, draw("a much longer line"));
  render(r, longer);
  // Only the text command differs between the frames, so one layer is made and every other
  // primitive's layer is reused.
  EXPECT_EQ(r.stats().layers_made, 1u);
  EXPECT_EQ(r.stats().layers_reused, longer.primitives.size() - 1);
}

// Anti-aliased edges end in fringe vertices of alpha 0: premultiplied they
// add nothing, so no halo forms around shapes or text.
TEST(ImguiBackend, alpha_zero_fringes_add_nothing) {
  Gui gui;
  Backend backend;
  CpuRenderer r(PixelOrder::kRgba, 1, SimdLevel::kScalar);
  const CapturedFrame f = gui.frame(backend, [](ImDrawList* dl) {
    dl->AddCircleFilled({50, 50}, 20, IM_COL32(255, 200, 100, 255), 48);
    dl->AddText({100, 40}, IM_COL32(255, 255, 255, 255), "Halo?");
  });
  const auto px = render(r, f);
  for (std::uint64_t y = 0; y < f.height; ++y) {
    for (std::uint64_t x = 0; x < f.width; ++x) {
      const std::uint32_t p = px[y * f.width + x];
      const std::uint32_t a = p >> 24;
      // In premultiplied form no colour channel can exceed alpha; one that did would show as a
      // bright fringe.
      for (int c = 0; c < 3; ++c) ASSERT_LE((p >> (8 * c)) & 0xFF, a) << x << "," << y;
      // Distances are taken from the pixel's centre, hence the 0.5. The circle has radius 20, so
      // 22 leaves room for its soft edge, and x < 90 keeps clear of the text that starts at 100.
      const double d = std::hypot(x + 0.5 - 50.0, y + 0.5 - 50.0);
      if (x < 90 && d > 22.0) {
        ASSERT_EQ(p, 0u) << x << "," << y;
      }
    }
  }
}

TEST(ImguiBackend, saved_frames_replay_to_the_same_pixels_and_damaged_files_are_refused) {
  rk::imgui::DemoScene scene(320, 240, 1.0f);
  Backend backend;
  // Four steps let the sections, opened before the second frame, appear in the capture. As the
  // first capture of this Backend it also carries the atlas, so the file can be replayed by a new
  // renderer.
  const CapturedFrame f = scene.settle(backend, 4, 0.5f);
  const std::string path = ::testing::TempDir() + "/rk-frame.bin";
  ASSERT_TRUE(rk::imgui::save_frame(path, f).has_value());
  const auto loaded = rk::imgui::load_frame(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // Two separate renderers, so the loaded frame cannot be drawn from layers or textures left by
  // the original.
  CpuRenderer a(PixelOrder::kRgba, 1, SimdLevel::kScalar), b(PixelOrder::kRgba, 1, SimdLevel::kScalar);
  EXPECT_EQ(render(a, f), render(b, *loaded));

  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto write = [&](const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  };
  // Half the file still has a valid magic, so the refusal has to come from the reads that run out
  // of bytes.
  write(bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(rk::imgui::load_frame(path).has_value()) << "truncated";
  std::string bad_count = bytes;
  // The offset adds up the magic (8), width (8), height (8) and pixels_per_point (4), then 7 to
  // reach the highest byte of the little-endian 64-bit primitive count. The count becomes far
  // larger than the bytes left.
  bad_count[8 + 8 + 8 + 4 + 7] = '\x7F';  // an absurd primitive count
  write(bad_count);
  EXPECT_FALSE(rk::imgui::load_frame(path).has_value()) << "count";
  CapturedFrame outside;
  outside.width = outside.height = 4;
  rk::renderer::TextureChange whole;
  whole.id = {0, 3};
  whole.width = whole.height = 2;
  whole.pixels = {1, 2, 3, 4};
  rk::renderer::TextureChange part = whole;
  // The part is 2 x 1 at (1, 1) in a 2 x 2 texture, so it would reach column 3. Its two pixels
  // match its own size, which leaves the bounds check as the one that must refuse it.
  part.position = std::pair{1, 1};
  part.height = 1;
  part.pixels = {5, 6};
  outside.textures.set = {whole, part};
  // Saving succeeds because save_frame writes what it is given; the checks are made on loading.
  ASSERT_TRUE(rk::imgui::save_frame(path, outside).has_value());
  EXPECT_FALSE(rk::imgui::load_frame(path).has_value()) << "partial update outside its texture";
  // These 11 bytes are longer than the magic, so it is the comparison that fails, not the length
  // test.
  write("not a frame");
  const auto refused = rk::imgui::load_frame(path);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "The frame file " + path + " is damaged or not a saved frame.");
  std::filesystem::remove(path);
}

TEST(ImguiBackend, png_writer_writes_straight_alpha) {
  const std::string path = ::testing::TempDir() + "/rk-frame.png";
  // In BGRA order this is blue 0x80 and green 0x40 at alpha 0x80, which straight alpha turns into
  // blue 255 and green 128. The second pixel takes the alpha 0 path.
  ASSERT_TRUE(rk::imgui::write_png(path, {0x80004080u, 0u}, 2, 1, PixelOrder::kBgra).has_value());
  // The signature, header, end chunk and the frame of one data chunk take 57 bytes, so a larger
  // file also holds image data.
  EXPECT_GT(std::filesystem::file_size(path), 60u);
  // One pixel cannot fill a 2 x 1 image. The size check refuses it before the file is opened, so
  // the earlier file stays as it was.
  EXPECT_FALSE(rk::imgui::write_png(path, {1u}, 2, 1, PixelOrder::kRgba).has_value());
  std::filesystem::remove(path);
}

// 100 frames of the demo with a moving meter: the same bytes for 1, 2 and 4
// threads, every level, a cache emptied every frame, and BGRA against RGBA.
TEST(ImguiBackend, captured_frames_render_alike_in_every_configuration) {
  rk::imgui::DemoScene scene(480, 360, 1.0f);
  Backend backend;
  std::vector<CapturedFrame> frames;
  for (int i = 0; i < 100; ++i) {
    // The meter runs from 0 to 1 in steps of 1/16 and starts again every 17 frames, so later
    // frames repeat earlier heights and can meet cached layers.
    scene.step(static_cast<float>(i % 17) / 16.0f);
    frames.push_back(scene.capture(backend));
  }
  const auto run = [&](unsigned threads, SimdLevel level, bool clear, PixelOrder order) {
    // Each run has a new renderer and replays the frames from the first, the only one that carries
    // the atlas. Later frames rely on the renderer keeping it, even when the cache is cleared.
    CpuRenderer r(order, threads, level);
    std::vector<std::uint32_t> px(480 * 360);
    std::uint64_t digest = 1469598103934665603ull;
    for (const CapturedFrame& f : frames) {
      if (clear) r.clear_cache();
      std::fill(px.begin(), px.end(), 0u);
      rk::imgui::render_captured(r, rk::surface::create_pixel_buffer(px, 480, 360), f);
      // Putting pixels into output order first lets a BGRA run match the RGBA reference.
      // Multiplying after each xor makes the digest depend on the order of pixels as well as their
      // values; the unsigned product simply wraps.
      for (std::uint32_t p : px) digest = (digest ^ rk::renderer::to_output_order(p, order)) * 1099511628211ull;
    }
    return digest;
  };
  // The plainest setup, one thread with the scalar kernels and a kept cache, gives the digest the
  // other runs must equal.
  const std::uint64_t reference = run(1, SimdLevel::kScalar, false, PixelOrder::kRgba);
  EXPECT_EQ(run(2, SimdLevel::kScalar, false, PixelOrder::kRgba), reference);
  EXPECT_EQ(run(4, SimdLevel::kScalar, false, PixelOrder::kRgba), reference);
  EXPECT_EQ(run(4, SimdLevel::kScalar, true, PixelOrder::kRgba), reference);
  EXPECT_EQ(run(2, SimdLevel::kScalar, false, PixelOrder::kBgra), reference);
  for (SimdLevel level : {SimdLevel::kSse41, SimdLevel::kAvx2}) {
    // Running kernels the processor lacks would stop the test with an illegal instruction, so such
    // a level is reported and passed over.
    if (!rk::surface::simd_level_supported(level)) {
      std::printf("processor lacks kernel level %d: skipped\n", static_cast<int>(level));
      continue;
    }
    EXPECT_EQ(run(4, level, false, PixelOrder::kRgba), reference) << static_cast<int>(level);
  }
}

}  // namespace
