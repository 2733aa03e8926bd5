// The deck's tuner reading: the sharp sign of "G♯1" is in the atlas before
// the first frame that draws it, at every baked size and weight, and the
// tuner button's fixed width keeps the reading whole in every language.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "orvix-studio-kit/components/tuner_button.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "pitch-core/tuner/reading.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rumble_kiln::views::shell::shell_test {
namespace {

std::vector<unsigned> code_points(const std::string& utf8) {
  std::vector<unsigned> out;
  for (const char* p = utf8.c_str(); *p != '\0';) {
    unsigned c = 0;
    p += ImTextCharFromUtf8(&c, p, nullptr);
    out.push_back(c);
  }
  return out;
}

TEST(NoteGlyphs, EveryNoteNameHasItsGlyphsInEveryBakedFontOfTheFirstFrame) {
  ShellHarness h;
  std::vector<std::string> missing;
  pitch_core::tuner::TunerNote note{};
  note.freq_hz = 55.0f;
  note.confidence = 1.0f;
  for (int midi = 0; midi < 12; ++midi) {
    note.midi = static_cast<std::uint8_t>(24 + midi);
    const std::string label = pitch_core::tuner::tuner_note_label(note);
    const std::string status = label + " in tune";
    h.frame({}, [&](rt::Region&) {
      for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        for (const unsigned cp : code_points(status)) {
          if (font->FindGlyphNoFallback(static_cast<ImWchar>(cp)) == nullptr) {
            missing.push_back(label + " in " + font->GetDebugName());
          }
        }
      }
    });
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " gaps, first: " << (missing.empty() ? "" : missing.front());
}

// A text the atlas lacks, drawn in a first pass, has its pass drawn again
// once the glyphs are built: the frame shows it whole.
TEST(NoteGlyphs, ATextWithNewGlyphsIsWholeInTheFrameThatFirstDrawsIt) {
  ShellHarness h;
  const std::string text = "\xC7\x8D\xC7\x8E";  // Ǎǎ: Latin Extended-B, outside the base set
  bool whole = false;
  const rt::FrameResult r = h.frame({}, [&](rt::Region& root) {
    orvix_kit::fonts::kit_fonts_require_text(root.ctx(), text);
    const ImFont* font = orvix_kit::fonts::kit_font(root.ctx(), rt::FontFamily::proportional, 13.0f);
    whole = font != nullptr && font->FindGlyphNoFallback(0x01CD) != nullptr;
  });
  EXPECT_EQ(r.passes, 2);
  EXPECT_TRUE(whole);
}

// The button is 108 points wide; its text starts 35 points in and ends 8
// before its right edge, at 12 points.
TEST(TunerButtonText, TheReadingStaysWholeInEveryLanguage) {
  namespace sc = orvix_studio_kit::components;
  ShellHarness h;
  constexpr float kRoom = 108.0f - 35.0f - 8.0f;
  for (std::size_t i = 0; i < orvix_kit::i18n::kCatalogLanguageCount; ++i) {
    const auto language = static_cast<orvix_kit::i18n::CatalogLanguage>(i);
    for (const char* note : {"G\u266F1", "A\u266F4", "E1"}) {
      h.frame({}, [&](rt::Region&) {
        sc::TunerReadingInput in;
        in.label =
            orvix_studio_kit::i18n::catalog_text_owned(orvix_studio_kit::i18n::product_catalog(language), "Tuner");
        in.note = note;
        const sc::TunerReading reading = sc::tuner_reading(in);
        const std::string shown = sc::tuner_button_text(reading, in.label, kRoom, {12.0f});
        SCOPED_TRACE(in.label);
        EXPECT_LE(sc::text_width(shown, {12.0f}), kRoom) << shown;
        EXPECT_TRUE(shown.ends_with(std::string(" \u00b7 ") + note)) << shown;
      });
    }
  }
}

}  // namespace
}  // namespace rumble_kiln::views::shell::shell_test
