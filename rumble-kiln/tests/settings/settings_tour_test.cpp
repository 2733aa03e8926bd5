// The settings dialog in every interface language: every text found in the
// catalogs and drawn with its glyphs, every label clear of the controls, and
// a picture of its own.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "rumble-kiln/tests/shell/language_tour.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/tests/shell/tour_frames.hpp"
#include "rumble-kiln/views/dialogs/settings_window.hpp"

namespace rumble_kiln::views::dialogs {
namespace {

namespace rt = orvix_kit::runtime;
using orvix_kit::i18n::CatalogLanguage;
using shell::shell_test::ShellHarness;

// Edges may touch or cross by up to half a pixel without counting as an overlap. With a ending at
// x = 100, a b that starts at 99.6 is still clear and one that starts at 99.4 is not.
bool overlaps(const rt::Rect& a, const rt::Rect& b) {
  return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f && b.min.y < a.max.y - 0.5f;
}

struct Tour {
  ShellHarness h;
  bool embedded = false;
  application::AudioSettings requested;
  application::audio::AudioDeviceLists devices{{"USB Bass In"}, {"USB Bass Out"}};
  // Agrees with the default requested settings, so the dialog starts with a running session and no
  // change pending.
  std::optional<application::AppliedAudio> running = application::AppliedAudio{"USB Bass Out", {}, 48000, 256};
  tour::Shot last;

  explicit Tour(CatalogLanguage language) {
    h.accessibility = true;
    h.set_language(language);
  }
  // The closure reads the members anew in every frame, so a test can change requested or embedded
  // between two calls.
  void frames(int n, std::vector<rt::InputEvent> first = {}) {
    const auto draw = [this](rt::Region& root) {
      draw_settings_window(root, true, embedded, requested, devices, running, h.appearance, h.actions);
    };
    tour::run_tour_frames(h, n, std::move(first), draw, last);
  }
  // Press and release fall in separate frames. The release gets four frames, so that a list it
  // opens is laid out before anyone reads its nodes.
  void click(rt::Vec2 p) {
    frames(1, {rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frames(4, {rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  }
  // Returns copies, so a caller can walk the result while its clicks draw further frames with new
  // nodes.
  std::vector<rt::A11yNode> nodes(rt::A11yRole role) const {
    std::vector<rt::A11yNode> out;
    for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
      if (n.role == role) out.push_back(n);
    }
    return out;
  }
  // Every code point of every text shown has a glyph in the atlas.
  void expect_glyphs() const {
    const ImFont* font = orvix_kit::fonts::kit_font(h.ctx, rt::FontFamily::proportional, 13.0f);
    ASSERT_NE(font, nullptr);
    for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
      const char* p = n.label.c_str();
      const char* end = p + n.label.size();
      while (p < end) {
        unsigned int cp = 0;
        p += ImTextCharFromUtf8(&cp, p, end);
        // Plain ASCII is passed over, and so are code points above 0xffff, which a 16-bit ImWchar
        // cannot hold. The lookup without fallback returns null for an absent glyph, where the
        // ordinary one would return the replacement character.
        if (cp >= 0x80 && cp <= 0xffff) {
          EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr) << n.label;
        }
      }
    }
  }
  // No row label runs into a control.
  void expect_labels_clear() const {
    // Compares each label with each combo box, radio button and button, but not labels with each
    // other.
    const std::vector<rt::A11yNode> labels = nodes(rt::A11yRole::label);
    for (const rt::A11yNode& c : h.ctx.accessibility_nodes()) {
      if (c.role != rt::A11yRole::combo_box && c.role != rt::A11yRole::radio_button && c.role != rt::A11yRole::button) {
        continue;
      }
      for (const rt::A11yNode& l : labels) EXPECT_FALSE(overlaps(l.rect, c.rect)) << l.label << " over " << c.label;
    }
  }
};

TEST(SettingsTour, EveryLanguageFindsItsTextsKeepsLabelsClearAndLooksItsOwn) {
  // English has to come first in the language list, because the later pictures are compared with
  // the hash stored here.
  std::uint64_t english = 0;
  for (const CatalogLanguage language : tour::kLanguages) {
    SCOPED_TRACE(static_cast<int>(language));
    Tour t(language);
    t.frames(30);
    t.expect_labels_clear();
    t.expect_glyphs();
    EXPECT_TRUE(t.last.missing.empty()) << "a character without glyph";
    // Taken before any list is opened, so the comparison is between plain dialogs in the same
    // state.
    const std::uint64_t shot = t.last.hash;
    if (language == CatalogLanguage::kEn) {
      english = shot;
    } else {
      // A language that fell back to the English texts would produce the same picture and fail
      // here.
      EXPECT_NE(shot, english);
    }
    // Every select opened and closed again; the chip while a change applies.
    for (const rt::A11yNode& select : t.nodes(rt::A11yRole::combo_box)) {
      t.click(select.rect.centre());
      EXPECT_FALSE(t.nodes(rt::A11yRole::selectable_label).empty()) << select.label;
      EXPECT_TRUE(t.last.missing.empty()) << "a character without glyph in " << select.label;
      t.frames(1, {rt::KeyEvent{rt::Key::Escape, true, false, {}}});
      // Checked right after the frame with the key press, since the dialog could react to the same
      // Escape as the list.
      EXPECT_FALSE(t.h.has_action(application::action::SetSettingsOpen{false})) << "Escape closes only the open list";
      t.frames(1);
      EXPECT_TRUE(t.nodes(rt::A11yRole::selectable_label).empty()) << select.label;
    }
    // Now differs from the 256 frames of the running session, which is what makes the chip show a
    // change being applied.
    t.requested.buffer_frames = 512;
    t.frames(4);
    // The plug-in editor's form, with and without the host's language.
    t.embedded = true;
    t.frames(6);
    t.expect_labels_clear();
    // The lock is stored in this harness's context, and the next language starts with a new Tour.
    rt::host_language_locked_store(t.h.ctx, true);
    t.frames(6);
    t.expect_labels_clear();
    EXPECT_EQ(ShellHarness::fallback_lookups(), 0u);
  }
}

}  // namespace
}  // namespace rumble_kiln::views::dialogs
