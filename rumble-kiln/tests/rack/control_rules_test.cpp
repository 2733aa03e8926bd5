// The control grid's pure rules: activity, select rows, widths, row packing,
// the knob range arithmetic, the master strip's texts and the catalogue keys
// the rule tables name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/views/rack/control_rules.hpp"
#include "rumble-kiln/views/rack/knob_range.hpp"
#include "rumble-kiln/views/rack/master_strip.hpp"

namespace {

using namespace rumble_kiln::views::rack;
namespace cat = engine::domain::catalogue;
namespace rk = engine::domain::rack;
using cat::ModuleKind;

// NaN compares false with everything, itself included, so a plain less-than or greater-than clamp
// can let it through. The rules below need a defined answer for it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const cat::ModuleDescriptor& desc(ModuleKind k) { return cat::module_descriptor(k); }

// The block has to be enabled, since a bypassed one makes every control inactive and would hide
// the rule under test.
rk::ModuleBlock enabled_block(ModuleKind k) {
  rk::ModuleBlock b = rk::default_module_block(k);
  b.enabled = true;
  return b;
}

// ASSERT leaves only this helper, so after an unknown key the calling test goes on with the old
// value. It also keeps the empty index from being dereferenced.
void set(rk::ModuleBlock& b, ModuleKind k, std::string_view key, float v) {
  const auto i = cat::module_param_index(desc(k), key);
  ASSERT_TRUE(i.has_value()) << key;
  b.values[*i] = v;
}

struct Setting {
  std::string_view key;
  float value;
};

TEST(ControlActivity, EveryRuleOfTheTable) {
  struct Case {
    ModuleKind module;
    std::string_view key;
    std::vector<Setting> settings;
    bool active;
  };
  // The rows cover several kinds of condition. sub_cut needs either down_one or down_two above 0;
  // the chorus keys need both depth and excursion. The listen rules are inverted: q goes inactive
  // while listening. early_width and peak_decay go inactive at the upper end, when balance or
  // rms_mix reaches 1. shelf_freq needs a gain other than 0, so -3 counts. mod_rate depends on
  // mod_depth and on balance, so a depth of 0.5 is not enough when balance is 0.
  const Case cases[] = {
      {ModuleKind::kOctave, "sub_cut", {{"down_one", 0}, {"down_two", 0}}, false},
      {ModuleKind::kOctave, "sub_color", {{"down_one", 0}, {"down_two", 0.3f}}, true},
      {ModuleKind::kOctave, "sub_cut", {{"down_one", 0.5f}, {"down_two", 0}}, true},
      {ModuleKind::kOctave, "up_color", {{"up", 0}}, false},
      {ModuleKind::kOctave, "up_color", {{"up", 0.2f}}, true},
      {ModuleKind::kChorus, "wave", {{"depth", 0.5f}, {"excursion", 0}}, false},
      {ModuleKind::kChorus, "phase", {{"depth", 0}, {"excursion", 2}}, false},
      {ModuleKind::kChorus, "drift", {{"depth", 0.5f}, {"excursion", 2}}, true},
      {ModuleKind::kEnvelope, "q", {{"listen", 1}}, false},
      {ModuleKind::kEnvelope, "protect", {{"listen", 0}}, true},
      {ModuleKind::kEnvelope, "attack", {{"span", 0}}, false},
      {ModuleKind::kEnvelope, "sensitivity", {{"span", 0.4f}}, true},
      {ModuleKind::kEnvelope, "rms_time", {{"span", 0.4f}, {"rms_mix", 0}}, false},
      {ModuleKind::kEnvelope, "rms_time", {{"span", 0.4f}, {"rms_mix", 0.5f}}, true},
      {ModuleKind::kComp, "rms_time", {{"rms_mix", 0}}, false},
      {ModuleKind::kDynamicEq, "rms_time", {{"rms_mix", 0.2f}}, true},
      {ModuleKind::kExpander, "rms_time", {{"rms_mix", 0}}, false},
      {ModuleKind::kComp, "stereo_link", {{"channels", 0}}, false},
      {ModuleKind::kComp, "stereo_link", {{"channels", 1}}, true},
      {ModuleKind::kExpander, "mix", {{"listen", 1}}, false},
      {ModuleKind::kExpander, "peak_decay", {{"rms_mix", 1}}, false},
      {ModuleKind::kExpander, "peak_decay", {{"rms_mix", 0.5f}}, true},
      {ModuleKind::kAcousticRoom, "mod_depth", {{"balance", 0}}, false},
      {ModuleKind::kAcousticRoom, "tail_width", {{"balance", 0.5f}}, true},
      {ModuleKind::kAcousticRoom, "early_width", {{"balance", 1}}, false},
      {ModuleKind::kAcousticRoom, "early_width", {{"balance", 0.5f}}, true},
      {ModuleKind::kAcousticRoom, "duck_release", {{"duck_db", 0}}, false},
      {ModuleKind::kAcousticRoom, "mod_rate", {{"mod_depth", 0.5f}, {"balance", 0}}, false},
      {ModuleKind::kAcousticRoom, "mod_rate", {{"mod_depth", 0.5f}, {"balance", 0.5f}}, true},
      {ModuleKind::kStereoImage, "bass_slope", {{"bass_freq", 0}}, false},
      {ModuleKind::kStereoImage, "shelf_freq", {{"shelf_gain", 0}}, false},
      {ModuleKind::kStereoImage, "shelf_freq", {{"shelf_gain", -3}}, true},
      // A key no rule names for this module stays active.
      {ModuleKind::kDrive, "rms_time", {}, true},
      {ModuleKind::kGate, "stereo_link", {}, true},
  };
  for (const Case& c : cases) {
    rk::ModuleBlock b = enabled_block(c.module);
    // Settings go on top of the module's defaults, so a row has to name each condition it relies
    // on.
    for (const Setting& s : c.settings) set(b, c.module, s.key, s.value);
    EXPECT_EQ(control_is_active(desc(c.module), b, c.key), c.active) << desc(c.module).id << " " << c.key;
    // The same settings are tried again with the module bypassed. Bypass beats every rule, and
    // also applies to keys that no rule names, such as the drive's rms_time.
    b.enabled = false;
    EXPECT_FALSE(control_is_active(desc(c.module), b, c.key)) << "bypassed " << desc(c.module).id << " " << c.key;
  }
}

TEST(ControlActivity, MissingConditionControlsReadAsOff) {
  // Modules whose descriptor lacks the conditioning control.
  static constexpr std::string_view kNone[] = {"A", "B"};
  // The descriptor built below only refers to this array, so it is static and outlives each fake
  // that is returned. Being static also lets the lambda use it without a capture.
  static const cat::ParamDescriptor kOnly[] = {
      {cat::ChoiceParam{kNone}, "peak_decay", "Peak Decay", 0.0f, false},
      {cat::ChoiceParam{kNone}, "early_width", "Early Width", 0.0f, false},
      {cat::ChoiceParam{kNone}, "shelf_freq", "Shelf", 0.0f, false},
      {cat::ChoiceParam{kNone}, "q", "Q", 0.0f, false},
      {cat::ChoiceParam{kNone}, "mix", "Mix", 0.0f, false},
      {cat::ChoiceParam{kNone}, "sub_cut", "Sub Cut", 0.0f, false},
  };
  const auto fake = [](ModuleKind k) {
    return cat::ModuleDescriptor{"fake", "Fake", "", "#000000", kOnly, cat::module_index(k), true};
  };
  rk::ModuleBlock b;
  b.enabled = true;
  // Every slot holds 1, so reading a missing control from some slot by mistake would count as on.
  // shelf_freq would then be active and q inactive, the reverse of what is expected below.
  b.values.fill(1.0f);
  // Compare this with early_width two lines down. Both go inactive when their condition is 1 and
  // are active at 0.5, yet a missing condition turns peak_decay off and leaves early_width on, so
  // the two rules cannot be merged.
  EXPECT_FALSE(control_is_active(fake(ModuleKind::kExpander), b, "peak_decay"));      // rms_mix missing
  EXPECT_TRUE(control_is_active(fake(ModuleKind::kExpander), b, "mix"));              // listen missing
  EXPECT_TRUE(control_is_active(fake(ModuleKind::kAcousticRoom), b, "early_width"));  // balance missing
  EXPECT_FALSE(control_is_active(fake(ModuleKind::kStereoImage), b, "shelf_freq"));   // shelf_gain missing
  EXPECT_TRUE(control_is_active(fake(ModuleKind::kEnvelope), b, "q"));                // listen missing
  EXPECT_FALSE(control_is_active(fake(ModuleKind::kOctave), b, "sub_cut"));           // voices missing
}

TEST(ControlTables, EveryNamedKeyIsInTheCatalogue) {
  for (const ActivityRule& rule : activity_rules()) {
    // A rule can cover several modules, and its keys must exist in each of them. Since a missing
    // condition quietly reads as off, a misspelt key would show up as a wrongly greyed control,
    // not as an error.
    for (ModuleKind m : rule.modules) {
      for (std::string_view key : {rule.key, rule.a, rule.b}) {
        // An empty string marks a condition slot the rule does not use.
        if (key.empty()) continue;
        EXPECT_NE(cat::find_module_param(desc(m), key), nullptr) << desc(m).id << " " << key;
      }
    }
  }
  for (const ControlHint& h : control_hints()) {
    bool found = false;
    for (const cat::ModuleDescriptor& d : cat::module_catalogue()) {
      // A hint without a module applies to any module, so one module having the key is enough. A
      // hint with a module must match that very one.
      if ((!h.module || *h.module == d.kind()) && cat::find_module_param(d, h.key) != nullptr) found = true;
    }
    EXPECT_TRUE(found) << h.key;
  }
  // Keys the select, width and caption rules single out.
  struct Named {
    ModuleKind module;
    std::string_view key;
  } named[] = {{ModuleKind::kOctave, "engine"},        {ModuleKind::kEnvelope, "listen"},
               {ModuleKind::kEnvelope, "direction"},   {ModuleKind::kDelay, "routing"},
               {ModuleKind::kStereoImage, "monitor"},  {ModuleKind::kStereoImage, "bass_slope"},
               {ModuleKind::kOctave, "range"},         {ModuleKind::kComp, "range"},
               {ModuleKind::kComp, "key_hp"},          {ModuleKind::kComp, "key_lp"},
               {ModuleKind::kEnvelope, "sensitivity"}, {ModuleKind::kDynamicEq, "rms_mix"},
               {ModuleKind::kExpander, "key_hp"},      {ModuleKind::kExpander, "peak_decay"},
               {ModuleKind::kExpander, "threshold"},   {ModuleKind::kExpander, "hysteresis"},
               {ModuleKind::kAcousticRoom, "mix"},     {ModuleKind::kOctave, "track_high"},
               {ModuleKind::kStereoImage, "width"},    {ModuleKind::kStereoImage, "mid_trim"}};
  // Keys are plain strings, so renaming one in the catalogue still compiles; this check is what
  // reports it.
  for (const Named& n : named) EXPECT_NE(cat::find_module_param(desc(n.module), n.key), nullptr) << n.key;
}

TEST(ControlTables, SelectRowsAndCellWidths) {
  struct Case {
    ModuleKind module;
    std::string_view key;
    bool select;
    float cell;  // in a 80-point grid
  } cases[] = {
      {ModuleKind::kOctave, "engine", true, 112},        {ModuleKind::kChorus, "engine", true, 112},
      {ModuleKind::kOctave, "range", false, 192},        {ModuleKind::kEnvelope, "listen", true, 112},
      {ModuleKind::kEnvelope, "direction", true, 112},   {ModuleKind::kComp, "listen", false, 112},
      {ModuleKind::kDrive, "mode", true, 112},           {ModuleKind::kDelay, "routing", false, 208},
      {ModuleKind::kStereoImage, "monitor", false, 218}, {ModuleKind::kStereoImage, "bass_slope", false, 168},
      {ModuleKind::kComp, "threshold", false, 80},       {ModuleKind::kChorus, "voices", true, 112},
  };
  // Selecting and sizing are separate questions. The listen control is 112 wide in both the
  // envelope and the compressor, but only the envelope draws it as a select. The width function
  // gets no module at all, just the control and the grid width.
  for (const Case& c : cases) {
    const cat::ParamDescriptor* p = cat::find_module_param(desc(c.module), c.key);
    ASSERT_NE(p, nullptr) << c.key;
    EXPECT_EQ(is_select_control(c.module, *p), c.select) << desc(c.module).id << " " << c.key;
    // A knob takes the grid's width, so the compressor's threshold is 80. Choice controls keep a
    // wider cell of their own, up to 218 for monitor.
    EXPECT_EQ(control_cell_width(*p, 80.0f), c.cell) << c.key;
  }
}

TEST(ControlTables, GridWidthAtNarrowMiddleAndWideCards) {
  struct Case {
    ModuleKind module;
    std::string_view first;
    float narrow, middle, wide;  // at 260, 380 and 900 points
  } cases[] = {
      {ModuleKind::kComp, "threshold", 72, 72, 72},     {ModuleKind::kOctave, "down_one", 72, 92, 92},
      {ModuleKind::kEnvelope, "span", 72, 92, 92},      {ModuleKind::kEnvelope, "sensitivity", 64, 72, 92},
      {ModuleKind::kDynamicEq, "rms_mix", 72, 85, 92},  {ModuleKind::kDynamicEq, "freq", 92, 92, 92},
      {ModuleKind::kExpander, "key_hp", 72, 85, 92},    {ModuleKind::kExpander, "threshold", 72, 92, 92},
      {ModuleKind::kExpander, "attack", 92, 92, 92},    {ModuleKind::kAcousticRoom, "mix", 92, 92, 92},
      {ModuleKind::kAcousticRoom, "size", 72, 92, 126}, {ModuleKind::kStereoImage, "width", 118, 118, 118},
  };
  // The module and the grid's first key together pick the width, so the key alone is not enough:
  // threshold gives 72 in the compressor at 380 points but 92 in the expander. Reordering controls
  // so that another comes first can therefore change the width of the whole grid.
  for (const Case& c : cases) {
    EXPECT_EQ(control_grid_width(c.module, c.first, 260.0f), c.narrow) << desc(c.module).id << " " << c.first;
    EXPECT_EQ(control_grid_width(c.module, c.first, 380.0f), c.middle) << desc(c.module).id << " " << c.first;
    EXPECT_EQ(control_grid_width(c.module, c.first, 900.0f), c.wide) << desc(c.module).id << " " << c.first;
  }
  // The usual 118-point cell would not fit in a card 100 points wide, so the width falls back to
  // 72.
  EXPECT_EQ(control_grid_width(ModuleKind::kStereoImage, "width", 100.0f), 72.0f);
  // An unusable card width gets the narrow layout, the same 72 as at 260 points.
  EXPECT_EQ(control_grid_width(ModuleKind::kOctave, "down_one", kNaN), 72.0f);
}

TEST(ControlTables, PackRowsBreakWhenTheNextCellDoesNotFit) {
  const cat::ModuleDescriptor& comp = desc(ModuleKind::kComp);
  std::vector<ControlRef> refs;
  // Each reference pairs a control's catalogue index with a pointer to its descriptor; the two
  // must name the same control.
  for (std::size_t i = 0; i < 6; ++i) refs.push_back({i, &comp.controls[i]});
  const auto sizes = [](const std::vector<ControlRow>& rows) {
    std::vector<std::size_t> n;
    for (const ControlRow& r : rows) n.push_back(r.size());
    return n;
  };
  // 72-point cells with 4 between: 3 fit in 224, 2 in 223.
  EXPECT_EQ(sizes(pack_control_rows(refs, 224.0f, 72.0f)), (std::vector<std::size_t>{3, 3}));
  // Three cells need 3 x 72 + 2 x 4 = 224, with no gap after the last one. One point less leaves
  // room for two, which take 148.
  EXPECT_EQ(sizes(pack_control_rows(refs, 223.0f, 72.0f)), (std::vector<std::size_t>{2, 2, 2}));
  // Even a cell wider than the row is placed, one to a row, so no control is dropped and no row is
  // empty. The round brackets matter: they build six ones, where braces would build the two values
  // 6 and 1.
  EXPECT_EQ(sizes(pack_control_rows(refs, 10.0f, 72.0f)), (std::vector<std::size_t>(6, 1)));
  EXPECT_TRUE(pack_control_rows({}, 300.0f, 72.0f).empty());
  // A wide choice cell starts its own row when it does not fit beside knobs.
  const cat::ModuleDescriptor& delay = desc(ModuleKind::kDelay);
  const auto routing = cat::module_param_index(delay, "routing");
  ASSERT_TRUE(routing.has_value());
  const ControlRef mixed[] = {{0, &delay.controls[0]}, {1, &delay.controls[1]}, {*routing, &delay.controls[*routing]}};
  // Two knobs take 72 + 4 + 72 = 148. Routing is 208 wide whatever the grid width, so adding it
  // needs 148 + 4 + 208 = 360, and at 300 it moves to a second row.
  EXPECT_EQ(sizes(pack_control_rows(mixed, 300.0f, 72.0f)), (std::vector<std::size_t>{2, 1}));
  // Exactly 360 still fits, so the comparison must let equality through.
  EXPECT_EQ(sizes(pack_control_rows(mixed, 360.0f, 72.0f)), (std::vector<std::size_t>{3}));
}

TEST(KnobRange, RejectsBadBoundsAndHandlesTheEdges) {
  // Reversed, NaN and infinite bounds give no range at all, so later calls can rely on ordered,
  // finite ends. Equal bounds are accepted, as the flat range below shows.
  EXPECT_FALSE(knob_range_make(1.0f, 0.0f));
  EXPECT_FALSE(knob_range_make(kNaN, 1.0f));
  // Finite bounds whose span overflows f32 are still a valid f64 range.
  EXPECT_TRUE(knob_range_make(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
  EXPECT_FALSE(knob_range_make(0.0f, std::numeric_limits<float>::infinity()));

  const KnobRange r = *knob_range_make(-24.0f, 12.0f);
  // NaN becomes the minimum, here and in normalize, so a knob with a broken value still has a
  // place to be drawn.
  EXPECT_EQ(knob_range_clamp(r, kNaN), -24.0);
  EXPECT_EQ(knob_range_clamp(r, 40.0), 12.0);
  EXPECT_EQ(knob_range_normalize(r, kNaN), 0.0f);
  // The range spans 36, and 0 lies 24 above the minimum, so the knob stands at two thirds.
  EXPECT_FLOAT_EQ(knob_range_normalize(r, 0.0), 24.0f / 36.0f);
  EXPECT_EQ(knob_range_normalize(r, 99.0), 1.0f);
  // In this direction NaN yields no value instead of the minimum, so a broken position cannot turn
  // into a real setting. Positions merely outside 0 to 1 are clamped to the ends.
  EXPECT_FALSE(knob_range_from_normalized(r, kNaN));
  EXPECT_EQ(knob_range_from_normalized(r, -0.1), -24.0f);
  EXPECT_EQ(knob_range_from_normalized(r, 1.5), 12.0f);
  // A NaN or zero step reports no change, which tells the caller there is nothing to store.
  EXPECT_EQ(knob_range_step(r, 0.0f, kNaN).changed, false);
  EXPECT_EQ(knob_range_step(r, 0.0f, 0.0).changed, false);
  // Steps are fractions of the span: 0.01 x 36 = 0.36, so 11.9 would become 12.26 and is held at
  // 12. The next line mirrors this at the lower end.
  EXPECT_EQ(knob_range_step(r, 11.9f, 0.01).value, 12.0f);
  EXPECT_EQ(knob_range_step(r, -23.9f, -0.01).value, -24.0f);
  // The broken value is replaced first and the step added afterwards: -24 + 0.5 x 36 = -6.
  EXPECT_EQ(knob_range_step(r, kNaN, 0.5).value, -6.0f);  // NaN steps from the minimum

  const KnobRange flat = *knob_range_make(3.0f, 3.0f);
  // The span is zero, so a plain division would be 0 / 0 and give NaN. Normalize has to treat this
  // case apart and return 0.
  EXPECT_EQ(knob_range_normalize(flat, 3.0), 0.0f);
  EXPECT_FALSE(knob_range_step(flat, 3.0f, 0.5).changed);
  EXPECT_EQ(knob_range_from_normalized(flat, 0.5), 3.0f);

  // Values just inside the f32 ends: the f64 sum rounds to an f32 past the
  // bound, which lands on the bound.
  const float lo = 0.1f;
  // These are neighbouring f32 values with nothing between them, so each result has to round to
  // one of the two.
  const float hi = std::nextafter(lo, 1.0f);
  const KnobRange tiny = *knob_range_make(lo, hi);
  const std::optional<float> mid = knob_range_from_normalized(tiny, 0.999999);
  ASSERT_TRUE(mid.has_value());
  EXPECT_GE(*mid, lo);
  EXPECT_LE(*mid, hi);
  // Nearly the whole span is added, and the sum rounds to hi. The value differs from lo, so the
  // step has to report a change even though the range is a single f32 step wide.
  const KnobStep up = knob_range_step(tiny, lo, 0.9999999);
  EXPECT_TRUE(up.changed);
  EXPECT_LE(up.value, hi);
}

TEST(MasterTexts, LevelPeakAndGainReduction) {
  namespace pi = orvix_studio_kit::i18n;
  const pi::Catalog en = pi::product_catalog(pi::CatalogLanguage::kEn);
  const pi::Catalog de = pi::product_catalog(pi::CatalogLanguage::kDe);
  // Positive levels carry a plus sign and zero has none. The decimal mark comes from the
  // catalogue's language, hence the comma in German.
  EXPECT_EQ(master_level_text(en, 3.0f), "+3.0 dB");
  EXPECT_EQ(master_level_text(en, 0.0f), "0.0 dB");
  EXPECT_EQ(master_level_text(en, -6.0f), "-6.0 dB");
  EXPECT_EQ(master_level_text(de, -6.0f), "-6,0 dB");

  // At -59 and below, the text is a dash, written here as its UTF-8 bytes. The limit itself counts
  // as silence, while -58.9 is the first tenth to be shown as a number. NaN gets the dash too.
  EXPECT_EQ(peak_text(en, -59.0f, false), "\xE2\x80\x94");
  EXPECT_EQ(peak_text(en, -70.0f, true), "\xE2\x80\x94");
  EXPECT_EQ(peak_text(en, kNaN, false), "\xE2\x80\x94");
  EXPECT_EQ(peak_text(en, -58.9f, false), "-58.9 dBFS");
  // The flag changes only the unit, from dBFS to dBTP; the number and the silence limit stay the
  // same.
  EXPECT_EQ(peak_text(en, -58.9f, true), "-58.9 dBTP");

  // A negative reduction is shown as zero, so the readout never has a minus sign. Values are
  // rounded to one decimal, as 4.26 becoming 4.3 shows.
  EXPECT_EQ(gain_reduction_text(en, -2.0f), "0.0 dB");
  EXPECT_EQ(gain_reduction_text(en, 4.26f), "4.3 dB");
}

TEST(ControlTables, TrackLowStopsOneSemitoneBelowTrackHigh) {
  // A semitone is a factor of 2 to the power 1/12, about 1.0595, and 220 / 1.0595 is about 207.65.
  EXPECT_NEAR(track_low_upper_bound(220.0f), 207.65f, 0.01f);
  // An infinite track_high has to give an infinite bound, which limits nothing, and not NaN.
  EXPECT_TRUE(std::isinf(track_low_upper_bound(std::numeric_limits<float>::infinity())));
}

// The cell rules the grid reads as data: every key they name exists, and the
// lookups give what the grid draws.
TEST(ControlTables, CellRulesNameCatalogueKeysAndResolve) {
  // Without a module any catalogue entry may supply the key; with one, only that module counts.
  const auto has = [](std::optional<ModuleKind> m, std::string_view key) {
    for (const cat::ModuleDescriptor& d : cat::module_catalogue())
      if ((!m || *m == d.kind()) && cat::find_module_param(d, key) != nullptr) return true;
    return false;
  };
  for (const ControlHint& h : choice_hints()) EXPECT_TRUE(has(h.module, h.key)) << h.key;
  for (const ChipLabel& l : chip_labels()) {
    const cat::ParamDescriptor* p = cat::find_module_param(desc(l.module), l.key);
    ASSERT_NE(p, nullptr) << l.key;
    // Chip labels replace the text of a choice's options, so a label on a knob would have nothing
    // to rename.
    ASSERT_TRUE(p->is_choice()) << l.key;
  }
  for (const ChoiceGap& g : choice_gaps()) {
    // An entry with an empty key names no control, so there is nothing to look up.
    if (!g.key.empty()) {
      EXPECT_TRUE(has(g.module, g.key)) << g.key;
    }
  }
  for (const KnobBound& b : knob_bounds()) {
    // The limited knob and the control that limits it must both exist, or the bound could not be
    // worked out.
    EXPECT_TRUE(has(b.module, b.key)) << b.key;
    EXPECT_TRUE(has(b.module, b.bounded_by)) << b.bounded_by;
  }

  EXPECT_EQ(chip_english(ModuleKind::kStereoImage, "monitor", "Side"), "Side Signal");
  // An option without a label of its own keeps the text passed in. The same happens below when the
  // module does not match, even though the key does.
  EXPECT_EQ(chip_english(ModuleKind::kStereoImage, "monitor", "Stereo"), "Stereo");
  EXPECT_EQ(chip_english(ModuleKind::kDelay, "monitor", "Mid"), "Mid");
  EXPECT_EQ(choice_top_gap(ModuleKind::kDelay, "routing"), 8.0f);
  EXPECT_EQ(choice_top_gap(ModuleKind::kStereoImage, "monitor"), 6.0f);
  // Controls that no gap entry covers get no extra space.
  EXPECT_EQ(choice_top_gap(ModuleKind::kOctave, "engine"), 0.0f);
  // An empty string means there is no hint to draw. The bass_slope text agrees with the activity
  // rule tested above, where a bass_freq of 0 makes the slope inactive.
  EXPECT_EQ(choice_hint_english(ModuleKind::kStereoImage, "monitor", false), "");
  EXPECT_EQ(choice_hint_english(ModuleKind::kStereoImage, "bass_slope", false),
            "Raise Bass Mono above 0 Hz to enable the slope.");

  rk::ModuleBlock octave = enabled_block(ModuleKind::kOctave);
  set(octave, ModuleKind::kOctave, "track_high", 220.0f);
  // The bound is worked out from the block's current track_high, so it moves whenever that knob
  // does and should not be kept across edits.
  const std::optional<float> bound = knob_upper_bound(desc(ModuleKind::kOctave), octave, "track_low");
  ASSERT_TRUE(bound.has_value());
  EXPECT_NEAR(*bound, 207.65f, 0.01f);
  // The limit runs one way: track_low is held below track_high, but track_high has no upper bound
  // from this table.
  EXPECT_FALSE(knob_upper_bound(desc(ModuleKind::kOctave), octave, "track_high").has_value());

  // The stereo image is compact at any width tried here, even 500. The octave is compact only
  // below 118, with 118 itself already full size, and the compressor stays full size even at 60.
  EXPECT_TRUE(knob_cell_compact(ModuleKind::kStereoImage, 500.0f));
  EXPECT_TRUE(knob_cell_compact(ModuleKind::kOctave, 117.0f));
  EXPECT_FALSE(knob_cell_compact(ModuleKind::kOctave, 118.0f));
  EXPECT_FALSE(knob_cell_compact(ModuleKind::kComp, 60.0f));
  EXPECT_TRUE(cells_wrap(ModuleKind::kAcousticRoom));
  EXPECT_FALSE(cells_wrap(ModuleKind::kComp));
}

}  // namespace
