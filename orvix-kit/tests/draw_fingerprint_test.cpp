// A frame that draws what the last one drew has the same fingerprint; any
// change a person could see (a colour, a place, a clip, a text, the order
// of two shapes) gives another one.
#include "orvix-kit/runtime/draw_fingerprint.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <set>
#include <string>

#include "kit_fixture.hpp"

namespace orvix_kit::testing {
namespace {

struct Scene {
  ImU32 colour = IM_COL32(200, 40, 40, 255);
  float x = 10.0f;
  float clip_right = 300.0f;
  std::string text = "-60 dB";
  bool swapped = false;
};

// The scene is drawn in the second callback and hashed in the third, which gets the frame's
// ImDrawData; the result leaves through the captured `out`.
std::uint64_t fingerprint_of(KitFixture& kit, const Scene& s) {
  std::uint64_t out = 0;
  kit.frame(
      {},
      [&](Region&) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        // `false` takes this clip as given instead of cutting it with the window's own.
        list->PushClipRect(ImVec2(0, 0), ImVec2(s.clip_right, 200), false);
        // With the default x the two rectangles overlap from (20, 20) to (60, 30), so swapping
        // them changes which colour lies on top there.
        const auto first = [&] { list->AddRectFilled(ImVec2(s.x, 10), ImVec2(s.x + 50, 30), s.colour); };
        const auto second = [&] { list->AddRectFilled(ImVec2(20, 20), ImVec2(80, 60), IM_COL32(40, 40, 200, 255)); };
        if (s.swapped) {
          second();
          first();
        } else {
          first();
          second();
        }
        list->AddText(ImVec2(10, 80), IM_COL32_WHITE, s.text.c_str());
        list->PopClipRect();
      },
      [&](const ImDrawData& d) { out = runtime::draw_data_fingerprint(d); });
  return out;
}

TEST(DrawFingerprint, TheSameSceneMatchesAndEveryVisibleChangeDiffers) {
  KitFixture kit;
  const std::uint64_t base = fingerprint_of(kit, {});
  EXPECT_EQ(fingerprint_of(kit, {}), base);
  EXPECT_EQ(fingerprint_of(kit, {}), base);

  struct Case {
    const char* what;
    Scene scene;
  };
  const Case cases[] = {
      {"colour", {.colour = IM_COL32(200, 40, 41, 255)}},
      {"place", {.x = 10.5f}},
      {"clip", {.clip_right = 299.0f}},
      {"text", {.text = "-59 dB"}},
      {"order", {.swapped = true}},
  };
  // Starting with `base` in the set makes each case differ from the default scene and from the
  // cases before it, since insert reports false for a value already there.
  std::set<std::uint64_t> seen{base};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(seen.insert(fingerprint_of(kit, c.scene)).second);
  }
  // After the changed scenes the default one must give `base` again, so nothing of earlier frames
  // may leak into the fingerprint.
  EXPECT_EQ(fingerprint_of(kit, {}), base);
}

}  // namespace
}  // namespace orvix_kit::testing
