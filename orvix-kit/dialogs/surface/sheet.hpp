#pragma once
// Dialog sheets: the kit's standard dialog, a rounded panel centred over a
// scrim with an optional header, a scrolling body and an optional footer
// band whose height is measured and remembered. Shown by calling
// dialog_sheet_show once per frame while open; it returns the sheet's
// rectangle and whether the user asked to close it (Escape, a click of the
// backdrop, or a close button).
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::dialogs::surface {

using runtime::KitContext;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

struct SheetHeader {
  std::uint8_t icon = 132;
  std::uint8_t tone = 0;
  bool closable = false;
  std::optional<std::string_view> subtitle;
  std::string_view title;
};
struct SheetBare {
  std::uint8_t tone = 0;
  bool closable = false;
};
using SheetChrome = std::variant<SheetHeader, SheetBare>;

struct DialogSheet {
  std::optional<float> height;
  SheetChrome chrome = SheetBare{};
  KitId id = runtime::kNoId;
  std::string_view close_label;
  std::optional<KitId> shake_id;
  float width = 496.0f;  // NaN: none
  bool dismiss_on_click_outside = true;
  bool close_on_escape = true;
  bool skip_entrance = false;
};

// Draws into the region it is given (its rectangle's top-left is where the
// content starts, its width the content width) and returns the height used.
using SheetContent = std::function<float(Region&)>;

struct DialogSheetResult {
  Rect rect;
  bool close_requested = false;
};

inline constexpr float kSheetFooterMin = 58.0f;

struct SheetSize {
  float available_width = 0.0f;   // A
  float available_height = 0.0f;  // B
  float width = 0.0f;
  float height = 0.0f;
};
SheetSize sheet_size(Vec2 screen, float width, std::optional<float> height);
float sheet_footer_height(const KitContext& ctx, KitId id, bool has_footer);
// Header band: (height, top inset of the body).
struct HeaderBand {
  float height = 0.0f;
  float top_inset = 22.0f;
};
float sheet_bottom_inset(bool has_footer);
float sheet_body_max_height(float sheet_height, HeaderBand header, float bottom_inset, float footer_height);
// The corner close button's 30 × 30 slot.
Rect corner_close_rect(Rect sheet);

DialogSheetResult dialog_sheet_show(const DialogSheet& sheet, Region& region, const SheetContent& body,
                                    const SheetContent* footer = nullptr);

}  // namespace orvix_kit::dialogs::surface
