#pragma once
// How a module card groups its controls: the primary grid shown beside the
// module screen, an optional grid between it and the sections, and up to
// four collapsible sections with their titles and control ranges. The plan
// depends on the module and, for the octave, chorus and envelope, on the
// engine the module runs (Classic or Studio) and on its listen flags.
//
// Pure functions over the module catalogue. A key the plan needs that the
// module's descriptor lacks is reported with the message that names it; the
// card treats that as a programming error and stops.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace rumble_kiln::views::rack {

using engine::domain::catalogue::ModuleDescriptor;
using engine::domain::catalogue::ModuleKind;
using engine::domain::rack::ModuleBlock;

// Controls first .. end - 1 of the module.
struct ControlRange {
  std::size_t first = 0;
  std::size_t end = 0;
  friend constexpr bool operator==(ControlRange, ControlRange) = default;
};

// One grid of a card: a card grid over a range, or the detail grid over
// exactly two controls.
struct GridPlan {
  ControlRange range;
  bool detail = false;
  friend constexpr bool operator==(GridPlan, GridPlan) = default;
};

struct SectionPlan {
  std::string_view title;       // English, a product-catalog text
  std::vector<GridPlan> grids;  // 4 points apart
};

struct CardPlan {
  std::vector<GridPlan> primary;
  std::vector<GridPlan> before_sections;
  std::vector<SectionPlan> sections;
  // The sections are one group with a header row (two or more sections), or
  // a single section with its own header.
  bool grouped() const { return sections.size() >= 2; }
};

// How many controls the primary grid shows (the rest go into sections).
std::size_t primary_control_count(ModuleKind module, const ModuleDescriptor& descriptor);
// The width at or above which the screen sits beside the controls.
float wide_body_threshold(ModuleKind module);

// The plan for the module with these values; the error is the message of
// the missing key.
rk::expected<CardPlan, std::string> card_plan(ModuleKind module, const ModuleDescriptor& descriptor,
                                              const ModuleBlock& values);

}  // namespace rumble_kiln::views::rack
