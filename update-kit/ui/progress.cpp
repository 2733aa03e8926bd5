/*
 * Fills the kit's bar description with the dialog's fixed look.
 */
#include "update-kit/ui/progress.hpp"

#include <algorithm>
#include <cmath>

namespace update_kit::ui {

ProgressBarSpec progress_bar_spec_new(std::string_view id_text, float fraction) {
  ProgressBarSpec s;
  s.id_salt = orvix_kit::runtime::kit_id(id_text);  // never 0
  // std::clamp would let NaN through, so finiteness is tested first.
  s.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  s.bar_height = 6.0f;
  s.tone = 1;
  s.busy = false;
  return s;
}

}  // namespace update_kit::ui
