#pragma once
// The rules behind a module's control grid, as pure functions over the
// module catalogue: which controls currently have an audible effect, which
// are drawn as select rows, how wide grids and cells are, how the cells pack
// into rows, the knob captions and the hover hints. The tables are data so
// that tests can check every key they name against the catalogue.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace rumble_kiln::views::rack {

using engine::domain::catalogue::ModuleDescriptor;
using engine::domain::catalogue::ModuleKind;
using engine::domain::catalogue::ParamDescriptor;
using engine::domain::rack::ModuleBlock;

// A control of a module: its slot and its descriptor.
struct ControlRef {
  std::size_t index = 0;
  const ParamDescriptor* descriptor = nullptr;
};
using ControlRow = std::vector<ControlRef>;

// When a control is active, read from other controls of the module. A
// control named as a condition but missing from the module reads as 0.
enum class ActiveWhen : std::uint8_t {
  positive,         // a > 0
  both_positive,    // a > 0 and b > 0
  not_positive,     // not (a > 0)
  below_one,        // a < 1; false when a is missing
  not_one,          // a != 1; true when a is missing
  not_zero,         // a != 0; false when a is missing
  either_positive,  // a > 0 or b > 0
};
struct ActivityRule {
  std::span<const ModuleKind> modules;
  std::string_view key;
  ActiveWhen when;
  std::string_view a;
  std::string_view b;
};
std::span<const ActivityRule> activity_rules();

// False while the module is bypassed; otherwise the rule of the key, or true
// for a key no rule names.
bool control_is_active(const ModuleDescriptor& module, const ModuleBlock& block, std::string_view key);

// Drawn as its own select row rather than as a cell.
bool is_select_control(ModuleKind module, const ParamDescriptor& control);

// The knob width of a grid whose first control is first_key, for the
// available width w (NaN allowed).
float control_grid_width(ModuleKind module, std::string_view first_key, float w);
// The width of one control's cell in a grid of that width.
float control_cell_width(const ParamDescriptor& control, float grid_width);
// Packs cells into rows no wider than row_width (4 points between cells); a
// row always takes at least one cell.
std::vector<ControlRow> pack_control_rows(std::span<const ControlRef> controls, float row_width, float grid_width);

// The English caption of a knob (before translation).
std::string_view knob_caption_english(ModuleKind module, const ParamDescriptor& control);

// A hover hint: for one module or every module (`any`), the text while the
// control is active, and the text while it is not (empty: none).
struct ControlHint {
  std::optional<ModuleKind> module;  // none: every module
  std::string_view key;
  std::string_view active_text;
  std::string_view inactive_text;
};
std::span<const ControlHint> control_hints();
// The English hint of a control in that state, or empty.
std::string_view control_hint_english(ModuleKind module, std::string_view key, bool active);
// Whether the hint of an inactive control shows while hovering the disabled
// control rather than as the normal hover text.
bool hint_shows_when_disabled(ModuleKind module, bool active);

// One semitone below the upper tracking limit (+inf when not finite).
float track_low_upper_bound(float track_high);

// The module-specific rules of the grid's cells.

// The hover hint of a choice row's chips (same shape as a knob's).
std::span<const ControlHint> choice_hints();
std::string_view choice_hint_english(ModuleKind module, std::string_view key, bool active);

// A chip whose option the grid names in full (English, before translation).
struct ChipLabel {
  ModuleKind module;
  std::string_view key;
  std::string_view option;
  std::string_view shown;
};
std::span<const ChipLabel> chip_labels();
std::string_view chip_english(ModuleKind module, std::string_view key, std::string_view option);

// The space above a choice row: the first rule whose module (none: every
// module) and key (empty: every key) match; 0 when none does.
struct ChoiceGap {
  std::optional<ModuleKind> module;
  std::string_view key;
  float gap = 0.0f;
};
std::span<const ChoiceGap> choice_gaps();
float choice_top_gap(ModuleKind module, std::string_view key);

// A knob whose upper end follows another control of its module.
struct KnobBound {
  ModuleKind module;
  std::string_view key;
  std::string_view bounded_by;
  float (*upper_bound)(float bounding_value);
};
std::span<const KnobBound> knob_bounds();
// The upper end of the control's knob now, or none.
std::optional<float> knob_upper_bound(const ModuleDescriptor& module, const ModuleBlock& block, std::string_view key);

// Modules whose cells wrap onto further rows when a row is full.
bool cells_wrap(ModuleKind module);
// Whether a module's knobs are compact (their captions cut by the text
// layout) in a grid of that available width: some modules always, some
// below 118 points.
bool knob_cell_compact(ModuleKind module, float available_width);

}  // namespace rumble_kiln::views::rack
