#pragma once
// Copy feedback: after a copy the button reads "Copied" for 1.8 s and a ring
// expands from it over the first 0.46 s. The start of the last copy is kept
// in kit memory under the button id + "dk-copy-t0".
#include <optional>
#include <string_view>

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/geometry.hpp"

namespace orvix_kit::components {

inline constexpr double kCopyFeedbackS = 1.8;
inline constexpr double kCopyRingS = 0.46;

void copy_feedback_start(runtime::KitContext& ctx, runtime::KitId id);
bool copy_feedback_active(runtime::KitContext& ctx, runtime::KitId id);
std::optional<float> copy_feedback_progress(runtime::KitContext& ctx, runtime::KitId id);

// The ring at progress p: how far it has grown and its alpha.
struct CopyRing {
  float grow = 0.0f;
  std::uint8_t alpha = 0;
};
CopyRing copy_ring_at(float p);

}  // namespace orvix_kit::components

namespace orvix_kit::runtime {
class Region;
}

namespace orvix_kit::components {

// A quiet button that copies the text (a copy-text command) and confirms it:
// "Copied" with a check for 1.8 s and a ring over the first 0.46 s. True in
// the frame of the click.
// The button sits at the region's top-left corner.
bool copy_button_with_feedback(runtime::Region& region, runtime::KitId id, const i18n::DialogTexts& texts,
                               std::string_view label, std::string_view text);
// The width the button takes this frame (its label changes while copied).
float copy_button_width(runtime::Region& region, runtime::KitId id, const i18n::DialogTexts& texts,
                        std::string_view label);

}  // namespace orvix_kit::components
