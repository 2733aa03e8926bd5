/*
 * Tests the search for a CJK font file on disk, the embedded font data, and the glyph atlas that
 * is built for a kit context. The search tests lay out font folders under a temporary root of
 * their own and point the search at a folder inside it. The atlas tests install the fonts, ask for
 * text, a density or a language, and then run a frame, because the atlas takes up such requests
 * between frames. They read the generation counter to tell a rebuilt atlas from an untouched one.
 * Tests that need Han glyphs skip themselves when no CJK font was found.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "orvix-kit/fonts/cjk_search.hpp"
#include "orvix-kit/fonts/embedded.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "kit_fixture.hpp"

namespace orvix_kit::testing {
namespace {

namespace fs = std::filesystem;
using namespace orvix_kit::fonts;

// The search accepts these embedded bytes as a font, so its tests need no real CJK file on the
// machine.
std::vector<unsigned char> inter_bytes() {
  const auto d = kit_font_data(400.0f).bytes;
  return {d.begin(), d.end()};
}

// The buffer is allocated for the worst case; `size` goes in as its capacity and comes back as the
// bytes written, which the resize then cuts it to.
std::vector<unsigned char> brotli(const std::vector<unsigned char>& in) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(in.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(
      BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, in.size(), in.data(), &size, out.data()));
  out.resize(size);
  return out;
}

// The folders come first because an ofstream creates none. The stream is a temporary, so the file
// is flushed and closed by the time this returns.
void write(const fs::path& p, const std::vector<unsigned char>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CjkSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() / ("orvix-kit-cjk-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // The mode is then set by hand because create_directories follows the umask, and a
    // world-writable folder on the way makes the search refuse a font.
    fs::create_directories(root);
    ::chmod(root.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(root); }

  CjkSearchOptions options(const fs::path& base) {
    CjkSearchOptions o;
    o.base_dirs = {base};
    return o;
  }

  fs::path root;
  const std::string kFonts = "share/velmora-software/fonts";
  const std::string kBr = "NotoSansCJKsc-Regular.otf.br";
  const std::string kOtf = "NotoSansCJKsc-Regular.otf";
};

TEST_F(CjkSearch, found_four_levels_up_not_six) {
  write(root / kFonts / kBr, brotli(inter_bytes()));
  // From a/b/c/d the search tries d, c, b, a and then root, the fifth level. From a/b/c/d/e/f six
  // levels end at a, one short of root.
  const fs::path four = root / "a/b/c/d";
  const fs::path six = root / "a/b/c/d/e/f";
  fs::create_directories(six);
  const CjkFont found = cjk_search(options(four));
  EXPECT_EQ(found.path, root / kFonts / kBr);
  // The path names the compressed file, but the bytes are already decoded.
  EXPECT_EQ(found.bytes, inter_bytes());
  EXPECT_TRUE(cjk_search(options(six)).path.empty());
}

TEST_F(CjkSearch, candidate_rules) {
  const auto inter = inter_bytes();
  // The signature and seven more bytes make 11, one short of the 12-byte header that opens an
  // OpenType file.
  std::vector<unsigned char> otto11 = {'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0};
  std::vector<unsigned char> otto_garbage = {'O', 'T', 'T', 'O'};
  // Long enough and with the right signature, but no usable tables follow, so a check of the first
  // four bytes alone would let it through.
  otto_garbage.resize(4096, 0x5a);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    std::string want;  // file name found, or empty
  } cases[] = {
      {"compressed first", {{kBr, brotli(inter)}, {kOtf, inter}}, kBr},
      {"plain bytes under .br", {{kBr, inter}, {kOtf, inter}}, kOtf},
      {"bad brotli", {{kBr, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}}, ""},
      {"11-byte OTTO", {{kOtf, otto11}}, ""},
      {"OTTO then garbage", {{kOtf, otto_garbage}}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from an empty tree; otherwise a good file left by an earlier case would be
    // found in the cases that expect nothing.
    fs::remove_all(root / "share");
    for (const auto& [name, bytes] : k.files) write(root / kFonts / name, bytes);
    const CjkFont found = cjk_search(options(root));
    EXPECT_EQ(found.path.empty() ? std::string() : found.path.filename().string(), k.want);
  }
}

TEST_F(CjkSearch, unsafe_and_oversized_candidates_are_skipped) {
  const auto inter = inter_bytes();
  write(root / kFonts / kOtf, inter);
  ::chmod((root / "share").c_str(), 0777);  // a world-writable folder on the way
  EXPECT_TRUE(cjk_search(options(root)).path.empty());
  ::chmod((root / "share").c_str(), 0755);
  // The same file is found once the mode is back, so the mode alone caused the refusal above.
  EXPECT_FALSE(cjk_search(options(root)).path.empty());
  CjkSearchOptions small = options(root);
  // One byte under the font's size, so the limit itself is tested and not just a far larger file.
  small.max_bytes = inter.size() - 1;
  EXPECT_TRUE(cjk_search(small).path.empty());
  // With the plain file gone only the compressed one is left, so the result depends on the limit
  // being applied to the decoded size.
  fs::remove(root / kFonts / kOtf);
  write(root / kFonts / kBr, brotli(inter));  // decodes past the cap
  EXPECT_TRUE(cjk_search(small).path.empty());
}

TEST_F(CjkSearch, equal_base_folders_are_searched_once) {
  const fs::path dir = root / "bin";
  fs::create_directories(dir);
  // The second path is root/bin/./../bin, the same folder as the first in another spelling, so
  // comparing the paths as plain text would keep both.
  const auto dirs = cjk_base_dirs(dir, dir / "." / ".." / "bin");
  ASSERT_EQ(dirs.size(), 1u);
  // A parent folder is still a base of its own: only equal folders are merged.
  EXPECT_EQ(cjk_base_dirs(dir, root).size(), 2u);
  CjkSearchOptions o;
  o.base_dirs = dirs;
  // Six levels, four sub-folders, two names.
  EXPECT_LE(cjk_candidates(o).size(), 6u * 4u * 2u);
}

TEST(FontData, weights_and_variation_tags) {
  EXPECT_EQ(kit_font_data(400).weight, 400.0f);
  // A weight between the embedded ones goes to the nearest: 560 is 40 away from 600 and 60 from
  // 500, while 520 is nearer to 500.
  EXPECT_EQ(kit_font_data(560).weight, 600.0f);
  EXPECT_EQ(kit_font_data(520).weight, 500.0f);
  EXPECT_TRUE(has_font_signature(kit_font_data(600).bytes));
  // A valid tag has exactly four printable ASCII characters, with spaces only at its end. The DEL
  // case is split into two literals because `c` is a hex digit and would otherwise become part of
  // the `\x7f` escape.
  struct Case {
    const char* tag;
    bool ok;
  } cases[] = {{"wght", true},
               {"opsz", true},
               {"ab  ", true},
               {" abc", false},
               {"a b ", false},
               {"abc", false},
               {"abcde", false},
               {"ab\x7f"
                "c",
                false}};
  for (const Case& k : cases) EXPECT_EQ(variation_tag_valid(k.tag), k.ok) << k.tag;
}

TEST(KitFonts, install_is_idempotent_and_maps_text_styles) {
  KitFixture kit;
  install_kit_fonts(kit.ctx);
  const FontAtlasInfo first = kit_font_atlas_info(kit.ctx);
  EXPECT_GT(first.width, 0);
  // A second install must find the fonts in place and leave the atlas alone, which the unchanged
  // generation shows.
  install_kit_fonts(kit.ctx);
  EXPECT_EQ(kit_font_atlas_info(kit.ctx).generation, first.generation);
  for (bool dark : {true, false}) {
    EXPECT_EQ(kit.ctx.style_for(dark)->text_styles.button, FontFamily::button);
    EXPECT_EQ(kit.ctx.style_for(dark)->text_styles.heading, FontFamily::emphasis);
  }
  ASSERT_NE(kit_font(kit.ctx, FontFamily::button, 13.0f), nullptr);
  EXPECT_NE(kit_font(kit.ctx, FontFamily::button, 13.0f), kit_font(kit.ctx, FontFamily::emphasis, 13.0f));
  kit.frame([](Region&) {});
  EXPECT_EQ(kit_font_atlas_info(kit.ctx).generation, first.generation);  // nothing changed
}

TEST(KitFonts, atlas_grows_for_new_text_and_density_between_frames) {
  KitFixture kit;
  install_kit_fonts(kit.ctx);
  const std::uint64_t g = kit_font_atlas_info(kit.ctx).generation;
  // Both requests come before one frame, so one rebuild serves them and the generation rises by
  // one, not two.
  kit_fonts_require_text(kit.ctx, "Grüße €");       // the euro sign is outside the base ranges
  kit_fonts_require_text(kit.ctx, "\xEE\x80\x80");  // U+E000: no font has it
  kit.frame([&](Region&) {
    ImFont* f = kit_font(kit.ctx, FontFamily::proportional, 13.0f);
    // FindGlyphNoFallback returns null for a missing glyph; FindGlyph would hand back the fallback
    // glyph and hide the failure.
    EXPECT_NE(f->FindGlyphNoFallback(0x20AC), nullptr);
  });
  EXPECT_EQ(kit_font_atlas_info(kit.ctx).generation, g + 1);
  // A character that no font has is remembered as well. If it were asked for again each time,
  // every frame showing it would rebuild the atlas.
  kit_fonts_require_text(kit.ctx, "\xEE\x80\x80 €");  // known: asks for nothing
  kit.frame([](Region&) {});
  EXPECT_EQ(kit_font_atlas_info(kit.ctx).generation, g + 1);
  FrameInput in;
  // No new text is asked for here, so the step to g + 2 comes from the density alone.
  in.pixels_per_point = 2.0f;
  kit.ctx.run_frame(kit.window, in, [](Region&) {});
  EXPECT_EQ(kit_font_atlas_info(kit.ctx).generation, g + 2);
  EXPECT_EQ(kit_font_atlas_info(kit.ctx).density, 2.0f);
}

TEST(KitFonts, text_drawn_before_its_glyphs_asks_for_the_next_frame) {
  KitFixture kit;
  install_kit_fonts(kit.ctx);
  // The text is asked for inside the frame, too late for that frame's atlas. The result is the
  // wait before the next frame: 0.0 means at once, nullopt means that none is needed.
  const auto frame_needing = [&](const char* text) {
    return kit.ctx.run_frame(kit.window, FrameInput{}, [&](Region&) { kit_fonts_require_text(kit.ctx, text); })
        .repaint_after_s;
  };
  EXPECT_EQ(frame_needing("A\u01CDB"), 0.0);               // Latin Extended-B is outside the base ranges
  EXPECT_EQ(frame_needing("A\u01CDB"), std::nullopt);      // its glyph is there now
  EXPECT_EQ(frame_needing("\xEF\xBF\xBE"), std::nullopt);  // no font has U+FFFE: nothing to wait for
}

// The rectangle of a glyph in an alpha atlas, row by row.
std::vector<unsigned char> glyph_pixels(const ImFontAtlas& atlas, const ImFontGlyph& g) {
  // Texture coordinates are fractions of the atlas size; rounding brings them back to whole pixels
  // despite float error. Copying just this box lets glyphs be compared that lie at different
  // places in two atlases.
  const auto x0 = std::lround(g.U0 * static_cast<float>(atlas.TexWidth));
  const auto y0 = std::lround(g.V0 * static_cast<float>(atlas.TexHeight));
  const auto x1 = std::lround(g.U1 * static_cast<float>(atlas.TexWidth));
  const auto y1 = std::lround(g.V1 * static_cast<float>(atlas.TexHeight));
  std::vector<unsigned char> out;
  for (long y = y0; y < y1; ++y) {
    // The alpha atlas has one byte per pixel, so a row is TexWidth bytes long.
    const unsigned char* row = atlas.TexPixelsAlpha8 + y * atlas.TexWidth;
    out.insert(out.end(), row + x0, row + x1);
  }
  return out;
}

// Each family's Han glyphs, at every baked size, are what the builder bakes
// with the CJK face merged straight into that family's Inter weight: same
// box from the pen position, same advance, same pixels.
TEST(KitFonts, every_family_draws_han_as_the_cjk_face_merged_into_its_weight) {
  KitFixture kit;
  install_kit_fonts(kit.ctx);
  if (kit_font_atlas_info(kit.ctx).cjk_path.empty()) GTEST_SKIP() << "no CJK font on this machine";
  const CjkFont& cjk = cjk_fallback_font();
  // One simple, one middling and one dense character, as glyph ranges.
  const ImWchar han[] = {0x4E2D, 0x4E2D, 0x97F3, 0x97F3, 0x9F98, 0x9F98, 0};
  kit_fonts_require_text(kit.ctx, "\u4E2D\u97F3\u9F98");
  FrameInput in;
  // At this density the kit bakes each size at twice its pixels, which is why the reference fonts
  // below are added at `size * 2.0f`.
  in.pixels_per_point = 2.0f;
  kit.ctx.run_frame(kit.window, in, [](Region&) {});
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // GetIO reads the current ImGui context, so the kit's own has to be current before its atlas can
  // be reached.
  ImGui::SetCurrentContext(kit.ctx.imgui());
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_NE(atlas.TexPixelsAlpha8, nullptr);
  const struct {
    FontFamily family;
    float weight;
  } families[] = {{FontFamily::proportional, 400.0f}, {FontFamily::button, 500.0f}, {FontFamily::emphasis, 600.0f}};
  const ImWchar latin[] = {0x20, 0x7E, 0};
  for (const auto& f : families) {
    for (float size : kDefaultFontSizes) {
      ImFontAtlas ref;
      ref.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
      const KitFontData inter = kit_font_data(f.weight);
      ImFontConfig cfg;
      // The font bytes belong to the kit. An atlas that owned them would try to free them when
      // `ref` is destroyed at the end of the loop body.
      cfg.FontDataOwnedByAtlas = false;
      cfg.OversampleH = cfg.OversampleV = 1;
      ref.AddFontFromMemoryTTF(const_cast<unsigned char*>(inter.bytes.data()), static_cast<int>(inter.bytes.size()),
                               size * 2.0f, &cfg, latin);
      ImFontConfig merge = cfg;
      // Merging adds glyphs to the font added last, so Inter must go in first; `ref.Fonts[0]` then
      // holds both.
      merge.MergeMode = true;
      merge.FontNo = cjk.face_index;
      merge.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
      ref.AddFontFromMemoryTTF(const_cast<unsigned char*>(cjk.bytes.data()), static_cast<int>(cjk.bytes.size()),
                               size * 2.0f, &merge, han);
      ASSERT_TRUE(ref.Build());
      const ImFont* want = ref.Fonts[0];
      const ImFont* got = kit_font(kit.ctx, f.family, size);
      // Each character is stored as a range of first and last code point, hence the step of two;
      // the zero ends the list.
      for (const ImWchar* cp = han; *cp != 0; cp += 2) {
        SCOPED_TRACE(::testing::Message() << "weight " << f.weight << " size " << size << " U+" << std::hex << *cp);
        const ImFontGlyph* w = want->FindGlyphNoFallback(*cp);
        const ImFontGlyph* g = got->FindGlyphNoFallback(*cp);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ((std::array{g->X0, g->Y0, g->X1, g->Y1, g->AdvanceX}),
                  (std::array{w->X0, w->Y0, w->X1, w->Y1, w->AdvanceX}));
        EXPECT_EQ(glyph_pixels(atlas, *g), glyph_pixels(ref, *w));
      }
    }
  }
  ImGui::SetCurrentContext(previous);
}

}  // namespace
}  // namespace orvix_kit::testing

namespace orvix_kit::testing {
namespace {

TEST(KitFonts, the_active_languages_kit_texts_get_glyphs) {
  KitFixture kit;
  runtime::KitLanguageMemory language(kit.ctx);
  fonts::install_kit_fonts(kit.ctx);
  const std::uint64_t g = fonts::kit_font_atlas_info(kit.ctx).generation;
  i18n::language_selection_set(language, i18n::CatalogLanguage::kZhCn);
  EXPECT_EQ(kit.ctx.memory().load<std::string>(runtime::keys::kLanguageSelection), "zh-CN");
  // Nothing calls kit_fonts_require_text in this test, so any growth of the atlas comes from the
  // language selection.
  kit.frame([&](Region&) {});
  if (fonts::kit_font_atlas_info(kit.ctx).cjk_path.empty()) GTEST_SKIP() << "no CJK font on this machine";
  EXPECT_GT(fonts::kit_font_atlas_info(kit.ctx).generation, g);
  const std::string_view text = i18n::kit_catalog_lookup(i18n::CatalogLanguage::kZhCn, "window.close");
  ImFont* font = fonts::kit_font(kit.ctx, FontFamily::proportional, 13.0f);
  std::size_t i = 0;
  int checked = 0;
  while (i < text.size()) {
    unsigned int cp = 0;
    // The call returns how many bytes the character took, which moves `i` to the start of the next
    // one.
    i += static_cast<std::size_t>(ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size()));
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr) << cp;
    ++checked;
  }
  // With an empty catalogue text the loop would check nothing and the test would pass for no
  // reason.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace orvix_kit::testing
