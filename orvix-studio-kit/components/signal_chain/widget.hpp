#pragma once
// The rack's signal flow as a vertical strip: an input pill, one chip per
// module in chain order with animated wires between them, and an output
// pill. A chip click selects its module, a click on the chip's dot (or a
// double click on the chip) bypasses or enables it, and dragging a chip
// reorders the chain. The strip never changes the rack: it reports what the
// user did and the caller queues the actions.
//
// GUI thread, inside a frame. Only the drag state (the dragged module id,
// under the strip id + "drag") and the pulse clock live in kit memory, so
// every strip with the same id shares one drag.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::KitId;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

struct SignalChainView {
  std::optional<Colour> input_accent;   // input pill, first wire, drop indicator
  std::optional<Colour> output_accent;  // output pill
  std::uint64_t id_salt = 0;
  std::optional<std::string> input_label;   // default: the catalog's "INPUT"
  std::optional<std::string> output_label;  // default: the catalog's "OUTPUT"
  std::optional<std::string> empty_text;    // default: the catalog's "Empty chain"
  float pulse_period_s = 0.85f;
  float chip_height_enabled = 22.0f;
  float chip_height_bypassed = 22.0f;
  bool pulse_running = false;
  bool draggable = false;
  bool double_pulse = false;
  bool show_selection_details = false;
};

struct SignalChainNode {
  std::string label;    // the localized module name
  std::string summary;  // the localized module description
  std::uint64_t module_id = 0;
  Colour accent;
  bool enabled = true;
  bool selected = false;
};

struct SignalChainResponse {
  std::optional<std::uint64_t> selected;                       // chip clicked
  std::optional<std::uint64_t> toggled;                        // dot clicked or chip double-clicked
  std::optional<std::pair<std::uint64_t, std::size_t>> moved;  // (dragged module, target index)
  Rect rect;                                                   // what the strip took, from the region's top left
};

// Draws the strip at the top of the region, as wide as the region.
SignalChainResponse signal_chain(Region& region, const SignalChainView& view, std::span<const SignalChainNode> nodes);

// The strip's id: the region's id combined with the view's salt.
KitId signal_chain_id(const Region& region, const SignalChainView& view);

// A chip's paint: an enabled chip is tinted and edged in its accent, a
// bypassed one is a plain surface with a muted label.
struct SignalChainChipColours {
  Colour fill;
  Colour outline;
  Colour text;
};
SignalChainChipColours signal_chain_chip_colours(const orvix_kit::theme::ThemeTokens& tokens,
                                                 const SignalChainNode& node, bool hovered, bool dragged);

// Width of an end pill for a label of that many bytes.
float signal_chain_terminal_width(std::size_t label_bytes);

// The dragged module, if a drag is stored (load, store, remove).
std::optional<std::uint64_t> signal_chain_drag_load(const Region& region, KitId strip);
void signal_chain_drag_store(const Region& region, KitId strip, std::uint64_t module_id);
void signal_chain_drag_remove(const Region& region, KitId strip);

// Where a drop lands: the target chain index of the dragged chip i for a
// pointer at y over the chips' rects, and the indicator's y when one is shown.
struct SignalChainDrop {
  std::size_t target = 0;
  std::optional<float> indicator_y;
};
SignalChainDrop signal_chain_drop(std::span<const Rect> chips, std::size_t dragged, float pointer_y);

}  // namespace orvix_studio_kit::components
