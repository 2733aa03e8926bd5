/*
 * Splits a module's controls into the index ranges that its card shows as grids and sections.
 * card_plan takes the primary count from a table, looks up the other boundaries by key in the
 * descriptor, and picks the groups by module, engine and listen state. Ranges are half open and
 * follow descriptor order, so a change in the order of the controls changes which section holds
 * them. A failed lookup doesn't stop the planning; it is remembered and turns the whole result
 * into an error at the end.
 */
#include "rumble-kiln/views/rack/card_layout.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "rumble-kiln/views/screens/module_screen.hpp"

namespace rumble_kiln::views::rack {

namespace cat = engine::domain::catalogue;
using K = ModuleKind;

namespace {

using Missing = rk::unexpected<std::string>;

// The primary control count per module; 0 stands for all of them.
constexpr std::array<std::size_t, cat::kModuleCount> kPrimaryCount{
    0, 6, 0, 0, 2, 3, 0, 3, 4, 6, 0, 0, 4, 4, 4, 4,
};

// Lets card_plan look up several keys in a row and test for failure once. It holds a reference, so
// the descriptor must outlive it.
struct Keys {
  const ModuleDescriptor& d;
  std::optional<std::string> missing;
  // The slot of the key; a missing key is remembered (the first one wins)
  // and reads as the end of the controls.
  std::size_t at(std::string_view key, std::string_view message) {
    if (const std::optional<std::size_t> i = cat::module_param_index(d, key)) return *i;
    if (!missing) missing = std::string(message);
    // The end index still forms valid ranges: a section from a missing key to count is merely
    // empty.
    return d.controls.size();
  }
};

// A reversed pair becomes an empty range instead of one that ends before it starts: grid(7, 5)
// gives 7 to 7.
GridPlan grid(std::size_t first, std::size_t end) { return GridPlan{{first, std::max(first, end)}, false}; }

// The title is kept as a view, so it must outlive the plan; the callers here pass string literals.
SectionPlan section(std::string_view title, std::size_t first, std::size_t end) { return {title, {grid(first, end)}}; }

// A key the module lacks reads as 0 and isn't reported, unlike Keys::at. The block's values must
// be in descriptor order, since the descriptor's index is used on them.
float value_of(const ModuleDescriptor& d, const ModuleBlock& b, std::string_view key) {
  const std::optional<std::size_t> i = cat::module_param_index(d, key);
  return i ? b.values[*i] : 0.0f;
}

// Asks the module screen's own test, so the card and the screen agree on which engine is running.
bool studio(K module, const ModuleBlock& values) {
  return screens::studio_engine(screens::ScreenValues{module, values.values});
}

}  // namespace

// The count never exceeds the controls there are: a table entry of 6 with 4 controls gives 4. When
// it equals the number of controls, card_plan makes no sections.
std::size_t primary_control_count(K module, const ModuleDescriptor& descriptor) {
  const std::size_t n = kPrimaryCount[cat::module_index(module)];
  return n == 0 ? descriptor.controls.size() : std::min(n, descriptor.controls.size());
}

// At a width of 500 the screen already sits beside the controls for the default modules, but not
// yet for the four listed ones.
float wide_body_threshold(K module) {
  switch (module) {
    case K::kOctave:
    case K::kEnvelope:
    case K::kDynamicEq:
    case K::kExpander: return 576.0f;
    default: return 420.0f;
  }
}

rk::expected<CardPlan, std::string> card_plan(K module, const ModuleDescriptor& d, const ModuleBlock& values) {
  const std::size_t count = d.controls.size();
  const std::size_t n = primary_control_count(module, d);
  Keys keys{d, std::nullopt};
  CardPlan plan;

  // The first grid.
  if (module == K::kOctave || module == K::kEnvelope) {
    // Control n, the first past the primary count, leads in a grid of its own under both engines.
    // Classic then adds controls 0 to n - 1 and gets no sections; Studio adds the controls from n
    // + 1 up to the key where its first section starts.
    plan.primary.push_back(grid(n, n + 1));
    if (studio(module, values)) {
      const std::size_t stop = keys.at(module == K::kOctave ? "sub_color" : "morph", "studio detail controls");
      plan.primary.push_back(grid(n + 1, stop));
    } else {
      plan.primary.push_back(grid(0, n));
    }
  } else if (module == K::kStereoImage) {
    const std::size_t width = keys.at("width", "stereo image primary control");
    const std::size_t trim = keys.at("mid_trim", "stereo image primary control");
    plan.primary.push_back(GridPlan{{width, trim}, true});
  } else {
    plan.primary.push_back(grid(0, n));
  }

  // The sections.
  if (n < count) {
    // A bypassed module never counts as listening, whatever its stored value, and a module without
    // a listen control reads 0 and counts as off.
    const bool listen_on = values.enabled && value_of(d, values, "listen") >= 0.5f;
    switch (module) {
      case K::kComp:
        // Both uses of n + 5 are held to count. With n = 4 and 12 controls the sections are 4 to 8
        // and 9 to 11; with 8 controls the first takes 4 to 7 and the second is empty.
        plan.sections.push_back(section("Sidechain", n, std::min(n + 5, count)));
        plan.sections.push_back(section("Envelope & Stereo", std::min(n + 5, count), count));
        break;
      case K::kOctave:
        if (studio(module, values)) {
          const std::size_t tone = keys.at("sub_color", "octave tone");
          const std::size_t tracking = keys.at("track_low", "octave tracking");
          const std::size_t attack = keys.at("attack", "octave attack");
          // The first section starts at sub_color, where the Studio primary grid stopped, and each
          // later one starts where the one before ended. With the keys in that order in the
          // descriptor, no control is shown twice or skipped between them.
          plan.sections.push_back(section("Voice Tone", tone, tracking));
          plan.sections.push_back(section("Pitch Tracking", tracking, attack));
          plan.sections.push_back(section("Voice Envelope", attack, count));
        }
        break;
      case K::kChorus:
        // Control n stays visible outside the sections under either engine; the Studio sections
        // therefore begin at n + 1.
        plan.before_sections.push_back(grid(n, n + 1));
        if (studio(module, values)) {
          const std::size_t phase = keys.at("phase", "chorus phase");
          const std::size_t lowcut = keys.at("lowcut", "chorus low cut");
          plan.sections.push_back(section("Voice Timing", n + 1, phase));
          plan.sections.push_back(section("Modulation", phase, lowcut));
          plan.sections.push_back(section("Wet Return", lowcut, count));
        }
        break;
      case K::kDelay: plan.sections.push_back(section("Echo Shaping", n, count)); break;
      case K::kReverb: plan.sections.push_back(section("Tail Shaping", n, count)); break;
      case K::kEnvelope:
        if (studio(module, values)) {
          const std::size_t shape = keys.at("morph", "filter shape");
          const std::size_t sensitivity = keys.at("sensitivity", "filter sensitivity");
          const std::size_t sidechain = keys.at("key_hp", "filter sidechain");
          plan.sections.push_back(section("Filter Shape", shape, sensitivity));
          plan.sections.push_back(section("Envelope & Stereo", sensitivity, sidechain));
          const bool monitoring = values.enabled && value_of(d, values, "listen") == 1.0f;
          plan.sections.push_back(section(monitoring ? "Sidechain monitor on" : "Sidechain", sidechain, count));
        }
        break;
      case K::kDynamicEq: {
        const std::size_t detector = keys.at("rms_mix", "Dynamic EQ detector");
        plan.sections.push_back(section("Dynamic Response", n, detector));
        plan.sections.push_back(section("Sidechain", detector, count));
        break;
      }
      case K::kExpander: {
        const std::size_t detector = keys.at("peak_decay", "expander detector");
        const std::size_t filters = keys.at("key_hp", "expander filters");
        const std::size_t mix = keys.at("mix", "expander mix");
        plan.sections.push_back(section("Timing", n, detector));
        // Only the title depends on listening; the ranges stay the same. The section has two
        // grids, split at key_hp, so the filter controls start a grid of their own.
        plan.sections.push_back(SectionPlan{listen_on ? "Sidechain monitor on" : "Sidechain",
                                            {grid(detector, filters), grid(filters, mix)}});
        plan.sections.push_back(section("Parallel Mix", mix, count));
        break;
      }
      case K::kAcousticRoom: {
        const std::size_t modulation = keys.at("mod_rate", "room modulation");
        const std::size_t bands = keys.at("bass_ratio", "room decay bands");
        const std::size_t wet = keys.at("lowcut", "room wet return");
        // The four ranges chain from n to count, each key ending one section and opening the next,
        // so a control added between two keys lands in the earlier section.
        plan.sections.push_back(section("Reflections & Tail", n, modulation));
        plan.sections.push_back(section("Modulation", modulation, bands));
        plan.sections.push_back(section("Decay by Band", bands, wet));
        plan.sections.push_back(section("Wet Return", wet, count));
        break;
      }
      case K::kStereoImage: {
        const std::size_t bass = keys.at("bass_freq", "stereo image bass cutoff");
        const std::size_t trim = keys.at("mid_trim", "stereo image mid gain");
        const std::size_t shelf = keys.at("shelf_freq", "stereo image side shelf");
        const std::size_t monitor = keys.at("monitor", "stereo image monitor");
        plan.sections.push_back(section("Bass Filter", bass, trim));
        plan.sections.push_back(section("Side Tone", shelf, monitor));
        plan.sections.push_back(section("Monitor & Output", monitor, count));
        break;
      }
      // Modules without a case put everything past the primary count into one section, which the
      // card shows with its own header instead of a group.
      default: plan.sections.push_back(section("Shaping", n, count)); break;
    }
  }
  // Checked after all lookups, so a partly built plan is never returned. If several keys are
  // missing, the message is that of the first one looked up.
  if (keys.missing) return Missing(*keys.missing);
  return plan;
}

}  // namespace rumble_kiln::views::rack
