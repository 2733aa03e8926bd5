#include "orvix-kit/components/text_wrap.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>
#include <vector>

#include "kit_fixture.hpp"
#include "orvix-kit/components/control_response.hpp"

namespace orvix_kit::testing {
namespace {

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out(1);
  for (const char c : s) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A URL and a version keep their dots and slashes on one line; every line of
// several words fits; the words come back in order.
TEST(TextWrap, LinesBreakAtSpacesOnlyAndFit) {
  KitFixture kit;
  const std::string text =
      "The update could not be read from https://updates.example.com/rumble-kiln/stable.json (version 1.2.3-rc.4).";
  kit.frame([&](runtime::Region&) {
    const ImFont* font = ImGui::GetFont();
    const auto width = [&](const std::string& s) { return font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, s.c_str()).x; };
    for (const float wrap : {60.0f, 120.0f, 180.0f, 260.0f, 400.0f, 480.0f, 2000.0f}) {
      SCOPED_TRACE(wrap);
      const std::vector<std::string> lines = split_lines(components::break_lines_at_spaces(font, 13.0f, text, wrap));
      std::string joined;
      for (const std::string& line : lines) {
        if (line.find(" ") != std::string::npos) {
          EXPECT_LT(width(line), wrap) << line;
        }
        joined += (joined.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(joined, text);
      // The URL and the version stay whole on a line wherever they fit.
      for (const std::string word : {"https://updates.example.com/rumble-kiln/stable.json", "1.2.3-rc.4)."}) {
        if (width(word) >= wrap) continue;
        bool whole = false;
        for (const std::string& line : lines) whole = whole || line.find(word) != std::string::npos;
        EXPECT_TRUE(whole) << word;
      }
      // Measured as drawn: where every word fits, the height is these lines.
      if (width("https://updates.example.com/rumble-kiln/stable.json") < wrap) {
        EXPECT_FLOAT_EQ(components::text_wrapped_height(text, {13.0f}, wrap), 13.0f * static_cast<float>(lines.size()));
      }
    }
    EXPECT_EQ(components::break_lines_at_spaces(font, 13.0f, "a\nb c", 2000.0f), "a\nb c");
    EXPECT_EQ(components::break_lines_at_spaces(font, 13.0f, "a b", 0.0f), "a b");
  });
}

}  // namespace
}  // namespace orvix_kit::testing
