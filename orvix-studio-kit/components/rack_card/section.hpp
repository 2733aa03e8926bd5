#pragma once
// What a collapsible section of a module card or side panel is built
// from: the header row that toggles it, the thin divider (optionally
// captioned) between header and body, and the scroll that brings a freshly
// opened section into view; beside them the small "active of total" badge
// and the descriptions of a card's reset, remove and expand buttons for
// assistive technology. The caller owns the open flag (in kit memory under
// the section id + "open"). GUI thread, inside a frame.
//
// A caller's section: read the flag, draw the header and store the flag when
// it reports a change; when open, 5 points of space, the divider, 4 points,
// the body, then rack_card_scroll_into_view with the two rects; when closed,
// remove the opened-frame entry (rack_card_section_closed).
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::components::ControlResponse;
using orvix_kit::runtime::KitContext;
using orvix_kit::runtime::KitId;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

// The section id (the region's id combined with the index), the key of its
// open flag and the key of the frame at which it was first drawn open.
KitId rack_card_section_id(const Region& region, std::uint64_t index);
KitId rack_card_section_open_key(KitId section);
KitId rack_card_opened_frame_key(const Region& region, std::uint64_t index);

// The header row at the region's top left: toggles `open` on a click or
// keyboard activation in an enabled region and then reports changed.
ControlResponse rack_card_section_header(Region& region, KitId section, std::string_view title, bool& open);

// The divider at the region's top left, as wide as the region (at least 24);
// returns the rect it took.
Rect rack_card_section_divider(const Region& region, const orvix_kit::theme::ThemeTokens& tokens,
                               std::optional<std::string_view> caption);

// How far to scroll (points, down positive) so that the header and body,
// grown by 5, come into the visible rect; nothing when they are in view.
std::optional<float> rack_card_scroll_delta(Rect visible, Rect header, Rect body);

// In the first two frames after opening, scrolls the current scroll area by
// rack_card_scroll_delta (at once: the toolkit does not animate scrolls).
// Returns the scroll it applied.
std::optional<float> rack_card_scroll_into_view(const Region& region, KitId opened_frame_key, Rect header, Rect body);
void rack_card_section_closed(const Region& region, KitId opened_frame_key);

// "3 of 5 active" where the region is at least 110 wide, else "3/5".
ControlResponse active_count_badge(Region& region, std::uint64_t active, std::uint64_t total);

// Descriptions of a module card's buttons, labelled with the product
// catalog's texts filled with the effect's (localized) name.
void rack_card_reset_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view effect);
void rack_card_remove_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view effect);
void rack_card_expand_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view effect, bool expanded);

}  // namespace orvix_studio_kit::components
