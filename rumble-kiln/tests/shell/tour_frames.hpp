#pragma once
// The language tours' frame loop: frames of one drawing through the shell
// harness, the first with the given input, each with characters that lack a
// glyph marked, keeping the last frame's picture.
#include <imgui.h>

#include <functional>
#include <utility>
#include <vector>

#include "rumble-kiln/tests/shell/language_tour.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rumble_kiln::tour {

inline void run_tour_frames(views::shell::shell_test::ShellHarness& h, int n,
                            std::vector<orvix_kit::runtime::InputEvent> first,
                            const std::function<void(orvix_kit::runtime::Region&)>& draw, Shot& last) {
  for (int i = 0; i < n; ++i) {
    h.frame(
        i == 0 ? std::move(first) : std::vector<orvix_kit::runtime::InputEvent>{},
        [&](orvix_kit::runtime::Region& root) {
          mark_missing_glyphs();
          draw(root);
        },
        [&](const ImDrawData& d) { last = shot_of(d); });
  }
}

}  // namespace rumble_kiln::tour
