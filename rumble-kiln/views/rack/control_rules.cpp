/*
 * Decides, from a module's kind and its stored values, how a control is presented: whether it is
 * active, how wide its cell is, whether it becomes a select row, and which caption, hint, gap and
 * upper bound it gets. Many answers come from constant tables searched from the top, where the
 * first matching row decides, so a general row hides a later special one. The functions keep no
 * state and draw nothing, so a caller has to ask again when the values change. Captions and hints
 * are returned in English, and the grid translates them.
 */
#include "rumble-kiln/views/rack/control_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rumble_kiln::views::rack {

namespace cat = engine::domain::catalogue;

namespace {

constexpr ModuleKind kOctave[] = {ModuleKind::kOctave};
constexpr ModuleKind kChorus[] = {ModuleKind::kChorus};
constexpr ModuleKind kEnvelope[] = {ModuleKind::kEnvelope};
constexpr ModuleKind kDetectors[] = {ModuleKind::kComp, ModuleKind::kDynamicEq, ModuleKind::kExpander};
constexpr ModuleKind kComp[] = {ModuleKind::kComp};
constexpr ModuleKind kExpander[] = {ModuleKind::kExpander};
constexpr ModuleKind kRoom[] = {ModuleKind::kAcousticRoom};
constexpr ModuleKind kStereo[] = {ModuleKind::kStereoImage};

using W = ActiveWhen;

// Rules see stored values, not whether the controls they read are active themselves, so mod_rate
// lists balance beside mod_depth: with mod_depth at 0.4 and balance at 0 it is off, though its
// depth is positive. A second row for the same module and key would not be reached.
constexpr ActivityRule kRules[] = {
    {kOctave, "sub_cut", W::either_positive, "down_one", "down_two"},
    {kOctave, "sub_color", W::either_positive, "down_one", "down_two"},
    {kOctave, "up_color", W::positive, "up", {}},
    {kChorus, "wave", W::both_positive, "depth", "excursion"},
    {kChorus, "phase", W::both_positive, "depth", "excursion"},
    {kChorus, "drift", W::both_positive, "depth", "excursion"},
    {kEnvelope, "q", W::not_positive, "listen", {}},
    {kEnvelope, "trim", W::not_positive, "listen", {}},
    {kEnvelope, "blend", W::not_positive, "listen", {}},
    {kEnvelope, "morph", W::not_positive, "listen", {}},
    {kEnvelope, "protect", W::not_positive, "listen", {}},
    {kEnvelope, "attack", W::positive, "span", {}},
    {kEnvelope, "release", W::positive, "span", {}},
    {kEnvelope, "contour", W::positive, "span", {}},
    {kEnvelope, "rms_mix", W::positive, "span", {}},
    {kEnvelope, "direction", W::positive, "span", {}},
    {kEnvelope, "sensitivity", W::positive, "span", {}},
    {kEnvelope, "stereo_link", W::positive, "span", {}},
    {kEnvelope, "rms_time", W::both_positive, "span", "rms_mix"},
    {kDetectors, "rms_time", W::positive, "rms_mix", {}},
    {kComp, "stereo_link", W::positive, "channels", {}},
    {kExpander, "mix", W::not_positive, "listen", {}},
    {kExpander, "peak_decay", W::below_one, "rms_mix", {}},
    {kRoom, "mod_depth", W::positive, "balance", {}},
    {kRoom, "diffusion", W::positive, "balance", {}},
    {kRoom, "tail_width", W::positive, "balance", {}},
    {kRoom, "early_width", W::not_one, "balance", {}},
    {kRoom, "duck_release", W::positive, "duck_db", {}},
    {kRoom, "mod_rate", W::both_positive, "mod_depth", "balance"},
    {kStereo, "bass_slope", W::positive, "bass_freq", {}},
    {kStereo, "shelf_freq", W::not_zero, "shelf_gain", {}},
};

// A row without a module applies to any module with that key, and an empty text means no hint in
// that state. The morph text is split in two because a hex escape takes in each hex digit after
// it, and the 100 would become part of it.
constexpr ControlHint kHints[] = {
    {std::nullopt, "knee_scale", "100% uses the standard knee. 0% makes it hard.", {}},
    {std::nullopt, "program", "Sustained gain reduction increases recovery time.", {}},
    {std::nullopt, "offset", "Negative delays the left repeat. Positive delays the right.", {}},
    {ModuleKind::kChorus, "lowcut", "A cutoff of 0 Hz bypasses this wet filter.", {}},
    {ModuleKind::kChorus, "highcut", "A cutoff of 0 Hz bypasses this wet filter.", {}},
    {ModuleKind::kChorus, "excursion", "Depth scales the full delay excursion set here.", {}},
    {ModuleKind::kChorus, "base", "Base delay is the shortest delay among the voices.", {}},
    {ModuleKind::kEnvelope,
     "morph",
     "Low-pass at \xE2\x88\x92"
     "100%, band-pass at 0%, high-pass at +100%.",
     {}},
    {ModuleKind::kEnvelope, "contour", "Shapes how quickly the cutoff moves through the middle of the sweep.", {}},
    {ModuleKind::kEnvelope,
     "sensitivity",
     "Sets the input level that brings the filter halfway through its sweep.",
     {}},
    {ModuleKind::kEnvelope, "protect", "Keeps the dry bass below this cutoff. Set 0 Hz to disable.", {}},
    {ModuleKind::kOctave, "track_low", "At least one semitone below the upper tracking limit.", {}},
    {ModuleKind::kStereoImage, "bass_freq", "Reduces the side signal below this cutoff. Set 0 Hz to disable.", {}},
    {ModuleKind::kStereoImage, "shelf_freq", {}, "Turn Side Shelf Gain up or down to enable the frequency."},
    {ModuleKind::kAcousticRoom, "duck_release", "Time for the reverb to recover as the input fades.",
     "Raise ducking depth to hear the wet return recover."},
};

// The stored value of a control, or none when the module lacks it.
std::optional<float> control_value(const ModuleDescriptor& module, const ModuleBlock& block, std::string_view key) {
  const std::optional<std::size_t> i = cat::module_param_index(module, key);
  if (!i || *i >= block.values.size()) return std::nullopt;
  return block.values[*i];
}

// A missing control reads as 0 in the sign tests, so positive fails and not_positive holds. The
// tests against 0 and 1 look at presence as well: without the control, below_one and not_zero fail
// while not_one holds.
bool rule_holds(const ActivityRule& rule, const ModuleDescriptor& module, const ModuleBlock& block) {
  const std::optional<float> a = control_value(module, block, rule.a);
  const float av = a.value_or(0.0f);
  const float bv = rule.b.empty() ? 0.0f : control_value(module, block, rule.b).value_or(0.0f);
  switch (rule.when) {
    case W::positive: return av > 0.0f;
    case W::both_positive: return av > 0.0f && bv > 0.0f;
    case W::either_positive: return av > 0.0f || bv > 0.0f;
    // Written as a negation to be the exact opposite of positive: a NaN fails positive and holds
    // here, where av <= 0 would fail too.
    case W::not_positive: return !(av > 0.0f);
    case W::below_one: return a.has_value() && *a < 1.0f;
    case W::not_one: return !a.has_value() || *a != 1.0f;
    case W::not_zero: return a.has_value() && *a != 0.0f;
  }
  return true;
}

// Rounding down keeps the cells from adding up to more than the width, unless lo raises them. The
// argument order matters for NaN: std::max returns its first argument when the comparison is
// false, so a NaN width comes out as lo.
float clamp_floor(float value, float lo, float hi) { return std::min(hi, std::max(lo, std::floor(value))); }

}  // namespace

std::span<const ActivityRule> activity_rules() { return kRules; }
std::span<const ControlHint> control_hints() { return kHints; }

// Bypass comes first and turns the control off, whatever the rules say. After that the first row
// for this module and key decides, and a control without a row is active.
bool control_is_active(const ModuleDescriptor& module, const ModuleBlock& block, std::string_view key) {
  if (!block.enabled) return false;
  for (const ActivityRule& rule : kRules) {
    if (rule.key != key || std::find(rule.modules.begin(), rule.modules.end(), module.kind()) == rule.modules.end()) {
      continue;
    }
    return rule_holds(rule, module, block);
  }
  return true;
}

// The order of the tests matters: routing and monitor must be settled before the count, or they
// would become select rows with three or more options. Otherwise a choice of two stays in the
// cells and one of three gets a row.
bool is_select_control(ModuleKind module, const ParamDescriptor& control) {
  if (control.key == "engine") return true;
  if (module == ModuleKind::kEnvelope && (control.key == "listen" || control.key == "direction")) return true;
  if (control.key == "routing" || control.key == "monitor") return false;
  const auto* choice = control.choice();
  return choice != nullptr && choice->options.size() > 2;
}

// A quarter cell at w = 340 is (340 - 12) / 4 = 82, the 12 being three gaps of 4; at 400 the 97 is
// cut to 92, and under 300 four cells at the floor of 72 no longer fit. A detector cell at 380 is
// 85, and three of them with a 112 point choice cell and three gaps take 379.
float control_grid_width(ModuleKind module, std::string_view first_key, float w) {
  const auto quarter = [&] { return clamp_floor((w - 12.0f) / 4.0f, 72.0f, 92.0f); };
  const auto detector = [&] { return clamp_floor((w - 124.0f) / 3.0f, 72.0f, 92.0f); };
  switch (module) {
    case ModuleKind::kOctave: return quarter();
    case ModuleKind::kEnvelope:
      return first_key == "sensitivity" ? clamp_floor((w - 16.0f) / 5.0f, 64.0f, 92.0f) : quarter();
    case ModuleKind::kDynamicEq: return first_key == "rms_mix" ? detector() : 92.0f;
    case ModuleKind::kExpander:
      if (first_key == "key_hp" || first_key == "peak_decay") return detector();
      if (first_key == "threshold" || first_key == "hysteresis") return quarter();
      return 92.0f;
    case ModuleKind::kAcousticRoom: return first_key == "mix" ? 92.0f : clamp_floor((w - 12.0f) / 4.0f, 72.0f, 126.0f);
    case ModuleKind::kStereoImage: return clamp_floor((w - 4.0f) / 2.0f, 72.0f, 118.0f);
    default: return 72.0f;
  }
}

float control_cell_width(const ParamDescriptor& control, float grid_width) {
  if (control.key == "routing") return 208.0f;
  if (control.key == "monitor") return 218.0f;
  if (control.key == "bass_slope") return 168.0f;
  if (control.is_choice()) return control.key == "range" ? 192.0f : 112.0f;
  return grid_width;
}

// Opens a new row when the next cell and its gap would pass row_width. With 72 point cells and 300
// points, four end exactly at 300 and stay together; a fifth would reach 376 and starts a row. A
// cell wider than row_width still gets a row, and no row is empty.
std::vector<ControlRow> pack_control_rows(std::span<const ControlRef> controls, float row_width, float grid_width) {
  std::vector<ControlRow> rows;
  float current = 0.0f;
  for (const ControlRef& c : controls) {
    const float width = control_cell_width(*c.descriptor, grid_width);
    if (rows.empty() || (!rows.back().empty() && row_width < current + 4.0f + width)) {
      rows.emplace_back();
      current = width;
    } else {
      current += 4.0f + width;
    }
    rows.back().push_back(c);
  }
  return rows;
}

std::string_view knob_caption_english(ModuleKind module, const ParamDescriptor& control) {
  if (control.key == "key_hp") return "Low Cut";
  if (control.key == "key_lp") return "High Cut";
  if (module == ModuleKind::kComp && control.key == "range") return "GR Limit";
  if (control.key == "program") return "Program";
  return control.label;
}

std::string_view control_hint_english(ModuleKind module, std::string_view key, bool active) {
  for (const ControlHint& h : kHints) {
    if (h.key == key && (!h.module || *h.module == module)) return active ? h.active_text : h.inactive_text;
  }
  return {};
}

bool hint_shows_when_disabled(ModuleKind module, bool active) {
  return !active && (module == ModuleKind::kAcousticRoom || module == ModuleKind::kStereoImage);
}

// The divisor is one equal-tempered semitone, the twelfth root of 2: a track_high of 200 gives
// about 188.8. A result that is not finite becomes infinity, which leaves the knob at its
// catalogue maximum when draw_knob_cell takes the smaller of the two.
float track_low_upper_bound(float track_high) {
  const float bound = static_cast<float>(track_high / 1.059463094359);
  return std::isfinite(bound) ? bound : std::numeric_limits<float>::infinity();
}

namespace {

constexpr ControlHint kChoiceHints[] = {
    {ModuleKind::kStereoImage, "monitor", "Mid and Side solo play through both output channels.", {}},
    {ModuleKind::kStereoImage, "bass_slope", {}, "Raise Bass Mono above 0 Hz to enable the slope."},
};

constexpr ChipLabel kChipLabels[] = {
    {ModuleKind::kStereoImage, "monitor", "Mid", "Mid Signal"},
    {ModuleKind::kStereoImage, "monitor", "Side", "Side Signal"},
};

// An empty key matches any key, so the routing row has to come first to win with its 8 points.
// Select rows ignore the gap, since draw_grid calls draw_choice_cell for them directly.
constexpr ChoiceGap kChoiceGaps[] = {
    {std::nullopt, "routing", 8.0f},
    {ModuleKind::kStereoImage, {}, 6.0f},
};

constexpr KnobBound kKnobBounds[] = {
    {ModuleKind::kOctave, "track_low", "track_high", track_low_upper_bound},
};

constexpr ModuleKind kWrappingModules[] = {ModuleKind::kOctave, ModuleKind::kEnvelope, ModuleKind::kAcousticRoom,
                                           ModuleKind::kStereoImage};
constexpr ModuleKind kAlwaysCompact[] = {ModuleKind::kStereoImage};
constexpr ModuleKind kNarrowCompact[] = {ModuleKind::kOctave, ModuleKind::kEnvelope, ModuleKind::kAcousticRoom};
constexpr float kCompactBelowWidth = 118.0f;

bool listed(std::span<const ModuleKind> modules, ModuleKind module) {
  return std::find(modules.begin(), modules.end(), module) != modules.end();
}

}  // namespace

std::span<const ControlHint> choice_hints() { return kChoiceHints; }

std::string_view choice_hint_english(ModuleKind module, std::string_view key, bool active) {
  for (const ControlHint& h : kChoiceHints) {
    if (h.key == key && (!h.module || *h.module == module)) return active ? h.active_text : h.inactive_text;
  }
  return {};
}

std::span<const ChipLabel> chip_labels() { return kChipLabels; }

std::string_view chip_english(ModuleKind module, std::string_view key, std::string_view option) {
  for (const ChipLabel& l : kChipLabels) {
    if (l.module == module && l.key == key && l.option == option) return l.shown;
  }
  return option;
}

std::span<const ChoiceGap> choice_gaps() { return kChoiceGaps; }

float choice_top_gap(ModuleKind module, std::string_view key) {
  for (const ChoiceGap& g : kChoiceGaps) {
    if ((!g.module || *g.module == module) && (g.key.empty() || g.key == key)) return g.gap;
  }
  return 0.0f;
}

std::span<const KnobBound> knob_bounds() { return kKnobBounds; }

// The limit comes from the stored value of the bounding control, so it follows track_high as that
// moves. With no row, or a module lacking that control, the catalogue maximum stands.
std::optional<float> knob_upper_bound(const ModuleDescriptor& module, const ModuleBlock& block, std::string_view key) {
  for (const KnobBound& b : kKnobBounds) {
    if (b.module != module.kind() || b.key != key) continue;
    if (const std::optional<std::size_t> i = cat::module_param_index(module, b.bounded_by))
      return b.upper_bound(block.values[*i]);
  }
  return std::nullopt;
}

bool cells_wrap(ModuleKind module) { return listed(kWrappingModules, module); }

// Stereo image is compact at any width, and the octave, envelope and room only under 118 points:
// 117 is compact, 118 is not. Other modules stay full size however narrow the grid.
bool knob_cell_compact(ModuleKind module, float available_width) {
  if (listed(kAlwaysCompact, module)) return true;
  return listed(kNarrowCompact, module) && available_width < kCompactBelowWidth;
}

}  // namespace rumble_kiln::views::rack
