#pragma once
// The kit's modal: a centred panel in its own foreground layer over the
// scrim, with a header card, a body and an optional footer band. The caller
// keeps it open by calling modal_show every frame; it returns the panel's
// rectangle and whether the user asked to close it (Escape, a press and a
// release on the scrim outside the panel, or the header's close button).
#include <functional>
#include <optional>
#include <string_view>

#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::components {

using runtime::KitId;
using runtime::Rect;
using runtime::Region;

// The header card at the top of the panel.
struct KitCard {
  std::string_view title;
  std::string_view close_label;
  std::optional<std::string_view> body;
  std::uint8_t icon = 132;
  std::uint8_t tone = 0;
  bool dismissible = true;
};

struct ModalSpec {
  std::optional<float> height;
  KitId id = runtime::kNoId;
  KitCard header;
  float width = 560.0f;  // NaN: none
  bool dismiss_on_scrim = true;
  bool close_on_escape = true;
  bool skip_entrance = false;
};

// Draws into the region given and returns the height used.
using ModalContent = std::function<float(Region&)>;

struct ModalResult {
  Rect rect;
  bool close_requested = false;
};

ModalResult modal_show(const ModalSpec& desc, Region& region, const ModalContent& content,
                       const ModalContent* footer = nullptr);

}  // namespace orvix_kit::components
