#pragma once
// The description of the dialog's progress bars, drawn by the kit's bar.
#include <string_view>

#include "orvix-kit/components/progress_bar.hpp"

namespace update_kit::ui {

using orvix_kit::components::ProgressBarSpec;

// A bar under the id hash of `id_text` (never 0) at the fraction clamped to
// 0..1 (a non-finite fraction reads 0): 6 points high, accent fill,
// determinate (the kit eases it towards the fraction), no label or caption.
ProgressBarSpec progress_bar_spec_new(std::string_view id_text, float fraction);

}  // namespace update_kit::ui
