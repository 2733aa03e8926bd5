#pragma once
// The kit's drop-down select: a field-like trigger showing the chosen option
// (or a prompt) with a chevron, and a popup list (a Dear ImGui popup, so the
// kit's popovers see it open) with optional icons, detail lines, a search
// field that filters the list, keyboard steps and a check on the chosen
// option. The caller owns the options and the selection.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

struct SelectFilter {
  std::string* query = nullptr;
  std::string placeholder{};
};

struct KitSelect {
  std::optional<float> width{};        // absent: 180
  std::optional<float> popup_width{};  // absent: max(trigger width, 220)
  KitId id_salt = runtime::kNoId;
  std::optional<std::string> placeholder{};
  std::optional<SelectFilter> filter{};
  std::optional<std::string> clear_label{};
  std::optional<std::string> empty_text{};
  SizeVariant size = SizeVariant::automatic;
  IconId icon = kNoIcon;
};

struct SelectOption {
  std::optional<std::string> detail{};
  std::string label{};
  IconId icon = kNoIcon;
  bool enabled = true;
};

// Trigger width: min(available, width or 180) (the available width when the
// request is not a number), at least 72.
float select_trigger_width(std::optional<float> width, float available);
// Popup width: min(popup width or max(trigger, 220), max(screen − 24, 140)).
float select_popup_width(std::optional<float> popup_width, float trigger_width, float screen_width);

// One keyboard step among the navigable options (indices into the list):
// +1 or -1 from the current selection, wrapping; from no navigable selection
// +1 picks the first and -1 the last. Empty: none.
std::optional<std::size_t> select_step(std::span<const std::size_t> navigable, std::optional<std::size_t> current,
                                       int step);

KitId select_id(const Region& region, KitId id_salt);
// The popup's Dear ImGui id (its open state lives under it).
bool select_popup_open(KitId select);

ControlResponse select_show(const KitSelect& select, Region& region, std::optional<std::size_t>& selection,
                            std::span<const SelectOption> options);
// For callers that keep a plain index: the index clamped to the last option
// (none when empty); a different pick is written back and reported changed.
ControlResponse select_clamped_index(const KitSelect& select, Region& region, std::size_t& index,
                                     std::span<const SelectOption> options);

}  // namespace orvix_kit::components
