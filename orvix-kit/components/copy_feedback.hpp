#pragma once
// Copy feedback: after a copy the button reads "Copied" for 1.8 s and a ring
// expands from it over the first 0.46 s. The start of the last copy is kept
// in kit memory under the button id + "dk-copy-t0".
#include <optional>
#include <string_view>

#include "orvix-kit/runtime/context.hpp"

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
