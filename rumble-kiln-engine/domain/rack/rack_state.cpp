/*
 * Keeps the rack's fixed-size state consistent: one block of values per module, found by kind, and
 * a separate chain of kinds that gives the processing order. Being in the chain and being enabled
 * are independent, so the tail queries check both. Single control writes are clamped through the
 * catalogue's descriptors, while sanitize_rack_state repairs a whole rack using a packed copy of
 * the same bounds. The chain's bytes past its length are also looked after, because appending
 * reuses them. The state has no lock of its own, so callers must not change a rack that another
 * thread is using.
 */
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"

namespace engine::domain::rack {
namespace {

using catalogue::module_descriptor;
using catalogue::module_index;

// The base modules in their default order; the other four kinds enter the
// chain only when the user inserts them.
constexpr ModuleKind kDefaultChain[] = {
    ModuleKind::kGate,  ModuleKind::kComp,   ModuleKind::kOctave, ModuleKind::kEnvelope,
    ModuleKind::kDrive, ModuleKind::kPreamp, ModuleKind::kEq,     ModuleKind::kChorus,
    ModuleKind::kCab,   ModuleKind::kDelay,  ModuleKind::kReverb, ModuleKind::kLimiter,
};

std::size_t clamped_length(const RackChain& chain) { return std::min<std::size_t>(chain.length, kChainCapacity); }

std::optional<std::size_t> chain_position(const RackChain& chain, ModuleKind kind) {
  const std::size_t n = clamped_length(chain);
  for (std::size_t i = 0; i < n; ++i) {
    if (chain.kinds[i] == kind) return i;
  }
  return std::nullopt;
}

bool is_base_module(ModuleKind kind) {
  return std::find(std::begin(kDefaultChain), std::end(kDefaultChain), kind) != std::end(kDefaultChain);
}

// Where an inserted kind belongs, or nothing to stay at the end.
std::optional<std::size_t> home_position(const RackChain& chain, ModuleKind kind) {
  const auto after = [&](ModuleKind anchor) -> std::optional<std::size_t> {
    const auto at = chain_position(chain, anchor);
    if (!at) return std::nullopt;
    return *at + 1;
  };
  switch (kind) {
    case ModuleKind::kDynamicEq: return after(ModuleKind::kEq);
    case ModuleKind::kExpander: return after(ModuleKind::kGate);
    case ModuleKind::kAcousticRoom: return after(ModuleKind::kReverb);
    // Takes the limiter's own position, which pushes the limiter back by one: with the limiter at
    // 11, the new kind lands on 11 and the limiter on 12.
    case ModuleKind::kStereoImage: return chain_position(chain, ModuleKind::kLimiter);
    default: return std::nullopt;
  }
}

std::optional<float> value_of(const RackState& rack, ModuleKind kind, std::string_view key) {
  return module_param_value(rack_module(rack, kind).values, module_descriptor(kind), key);
}

bool active_in_chain(const RackState& rack, ModuleKind kind) {
  return rack_chain_contains(rack.chain, kind) && rack_module_enabled(rack, kind);
}

}  // namespace

bool operator==(const RackChain& a, const RackChain& b) {
  const auto ka = rack_chain_kinds(a);
  const auto kb = rack_chain_kinds(b);
  // The four-iterator form compares lengths too, so a chain is not equal to a longer one that
  // starts with it. RackState's defaulted comparison goes through this operator.
  return std::equal(ka.begin(), ka.end(), kb.begin(), kb.end());
}

ModuleBlock default_module_block(const ModuleDescriptor& module) {
  ModuleBlock block;
  // Bounds the loop by both sizes, so a descriptor with more controls than slots can't write past
  // the block.
  const std::size_t n = std::min(module.controls.size(), kModuleValueSlots);
  for (std::size_t i = 0; i < n; ++i) {
    block.values[i] = module.controls[i].default_value;
  }
  block.enabled = module.enabled_by_default;
  return block;
}

ModuleBlock default_module_block(ModuleKind kind) { return default_module_block(module_descriptor(kind)); }

RackState default_rack_state() {
  RackState rack;
  for (const auto& module : catalogue::module_catalogue()) {
    // Blocks are stored by catalogue_index here but read by module_index(kind) in rack_module, so
    // the two must agree for every module.
    rack.modules[module.catalogue_index] = default_module_block(module);
  }
  rack.chain = rack_chain_from_kinds(kDefaultChain);
  rack.level_db = 0.0f;
  rack.guard = fx_core::output::PeakGuardSettings{};
  rack.limiter = true;
  return rack;
}

void clamp_module_block(std::span<float, kModuleValueSlots> values, const ModuleDescriptor& module) {
  const std::size_t n = std::min(module.controls.size(), kModuleValueSlots);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = catalogue::param_clamp_plain(module.controls[i], values[i]);
  }
}

namespace {

// What param_clamp_plain needs of every catalogue control, packed so that a
// whole-rack sanitize (run for every host parameter change) reads 6 KB
// instead of the descriptors.
struct ControlBounds {
  float lo = 0.0f;
  float hi = 0.0f;
  float fallback = 0.0f;  // the default, for non-finite values
  bool choice = false;
};

struct ModuleBounds {
  std::array<ControlBounds, kModuleValueSlots> controls{};
  // Only this many leading entries are filled; sanitize_rack_state leaves the slots after them
  // alone.
  std::size_t count = 0;
};

const std::array<ModuleBounds, catalogue::kModuleCount>& catalogue_bounds() {
  // Built on the first call, and C++ makes that initialisation run once even when threads race to
  // it. Later calls only read the table, so a descriptor changed afterwards would not show up in
  // it.
  static const auto table = [] {
    std::array<ModuleBounds, catalogue::kModuleCount> t{};
    for (const auto& module : catalogue::module_catalogue()) {
      ModuleBounds& m = t[module.catalogue_index];
      m.count = std::min(module.controls.size(), kModuleValueSlots);
      for (std::size_t i = 0; i < m.count; ++i) {
        const auto& param = module.controls[i];
        m.controls[i] = {param.min_value(), param.max_value(), param.default_value, param.is_choice()};
      }
    }
    return t;
  }();
  return table;
}

// param_clamp_plain on the packed bounds (a choice of no options has
// lo = hi = 0, so it clamps to 0 as well).
float clamp_plain(const ControlBounds& b, float value) {
  // Comes first because std::clamp returns a NaN unchanged. An infinity also becomes the default,
  // not the nearer limit.
  if (!std::isfinite(value)) value = b.fallback;
  // Rounding precedes the clamp so that the result stays in range: with bounds 0 to 3, a choice of
  // 2.6 gives 3, and 3.7 rounds to 4 and is then held at 3.
  return std::clamp(b.choice ? std::round(value) : value, b.lo, b.hi);
}

}  // namespace

void sanitize_rack_state(RackState& rack) {
  dedupe_rack_chain(rack.chain);
  const auto& bounds = catalogue_bounds();
  // k indexes both the bounds and the rack's modules, which works because both are laid out by
  // catalogue index.
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    const ModuleBounds& m = bounds[k];
    auto& values = rack.modules[k].values;
    for (std::size_t i = 0; i < m.count; ++i) values[i] = clamp_plain(m.controls[i], values[i]);
  }
  fx_core::output::peak_guard_sanitize(rack.guard);
  rack.level_db = std::isfinite(rack.level_db) ? std::clamp(rack.level_db, kMasterLevelMinDb, kMasterLevelMaxDb) : 0.0f;
}

bool set_module_control(std::span<float, kModuleValueSlots> values, const ModuleDescriptor& module,
                        std::string_view key, float plain) {
  const auto index = catalogue::module_param_index(module, key);
  // A control whose index lies past the slots has nowhere to be stored, so it is treated like an
  // unknown key.
  if (!index || *index >= kModuleValueSlots) return false;
  values[*index] = catalogue::param_clamp_plain(module.controls[*index], plain);
  return true;
}

// Hands back the stored number as it is, without clamping, so a rack that hasn't been sanitised
// can yield a NaN or an out-of-range value.
std::optional<float> module_param_value(std::span<const float, kModuleValueSlots> values,
                                        const ModuleDescriptor& module, std::string_view key) {
  const auto index = catalogue::module_param_index(module, key);
  if (!index || *index >= kModuleValueSlots) return std::nullopt;
  return values[*index];
}

bool rack_chain_insert(RackState& rack, ModuleKind kind) {
  if (rack_chain_contains(rack.chain, kind)) {
    rack_module(rack, kind).enabled = true;
    return false;
  }
  // Returns before the enabled flag is touched, which is what leaves the rack unchanged when the
  // chain is full.
  if (!rack_chain_append(rack.chain, kind)) return false;  // full
  // The home is looked up with the kind already appended at the end; every
  // anchor sits before it, so moving there shifts the anchor's followers.
  if (const auto home = home_position(rack.chain, kind)) {
    // Inserting the expander into the default chain appends it at 12, finds the gate at 0 and
    // moves it to 1, so the compressor goes to 2. The result is ignored because a kind already at
    // its home is no failure.
    rack_chain_move(rack.chain, kind, *home);
  }
  rack_module(rack, kind).enabled = true;
  return true;
}

bool rack_chain_remove(RackChain& chain, ModuleKind kind) {
  const auto at = chain_position(chain, kind);
  if (!at) return false;
  const std::size_t n = clamped_length(chain);
  // The rotation parks the removed kind just past the new end instead of losing it: [0 1 2]
  // without 1 becomes [0 2] followed by an unused 1. rack_chain_append relies on finding it there
  // to keep the bytes a permutation.
  std::rotate(chain.kinds.begin() + static_cast<std::ptrdiff_t>(*at),
              chain.kinds.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
              chain.kinds.begin() + static_cast<std::ptrdiff_t>(n));
  chain.length = static_cast<std::uint8_t>(n - 1);
  return true;
}

bool rack_chain_remove_and_disable(RackState& rack, ModuleKind kind) {
  // Cleared even when the kind is not in the chain; the return value speaks only for the chain.
  rack_module(rack, kind).enabled = false;
  return rack_chain_remove(rack.chain, kind);
}

bool rack_chain_move(RackChain& chain, ModuleKind kind, std::size_t position) {
  const auto at = chain_position(chain, kind);
  if (!at) return false;
  // The kind was found, so the length is at least 1 and the subtraction can't wrap.
  const std::size_t target = std::min(position, clamped_length(chain) - 1);
  if (target == *at) return false;
  const auto begin = chain.kinds.begin();
  const auto from = static_cast<std::ptrdiff_t>(*at);
  const auto to = static_cast<std::ptrdiff_t>(target);
  // Each branch rotates just the stretch between the two positions. In [0 1 2 3], moving 3 to
  // position 1 gives [0 3 1 2], and moving 0 to position 2 gives [1 2 0 3].
  if (to < from) {
    std::rotate(begin + to, begin + from, begin + from + 1);
  } else {
    std::rotate(begin + from, begin + from + 1, begin + to + 1);
  }
  return true;
}

bool rack_chain_swap(RackChain& chain, ModuleKind a, ModuleKind b) {
  if (a == b) return false;
  const auto at_a = chain_position(chain, a);
  const auto at_b = chain_position(chain, b);
  if (!at_a || !at_b) return false;
  // Only the order changes; values and enabled flags are stored by kind and need no swap.
  std::swap(chain.kinds[*at_a], chain.kinds[*at_b]);
  return true;
}

bool rack_chain_append(RackChain& chain, ModuleKind kind) {
  const std::size_t n = clamped_length(chain);
  if (n >= kChainCapacity || chain_position(chain, kind)) return false;
  // Keep the chain bytes a permutation where they were one: the appended
  // kind's old unused byte takes the value it overwrites.
  for (std::size_t i = n + 1; i < kChainCapacity; ++i) {
    if (chain.kinds[i] == kind) {
      chain.kinds[i] = chain.kinds[n];
      break;
    }
  }
  chain.kinds[n] = kind;
  chain.length = static_cast<std::uint8_t>(n + 1);
  return true;
}

// Compacts in place, which works because kept never passes i. The freed bytes are not refilled, so
// unlike rack_chain_from_kinds this can leave repeats past the end: [2 5 2 7] becomes [2 5 7] with
// an unused 7 after it.
void dedupe_rack_chain(RackChain& chain) {
  const std::size_t n = clamped_length(chain);
  std::array<bool, kModuleCount> seen{};
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ModuleKind kind = chain.kinds[i];
    // The remainder keeps an out-of-range kind byte inside the array and matches the block
    // rack_module would pick for it.
    const std::size_t index = module_index(kind) % kModuleCount;
    if (seen[index]) continue;
    seen[index] = true;
    chain.kinds[kept++] = kind;
  }
  chain.length = static_cast<std::uint8_t>(kept);
}

RackChain rack_chain_from_kinds(std::span<const ModuleKind> kinds) {
  RackChain chain;
  std::array<bool, kModuleCount> seen{};
  std::size_t n = 0;
  for (const ModuleKind kind : kinds) {
    if (n == kChainCapacity) break;
    const std::size_t index = module_index(kind) % kModuleCount;
    if (seen[index]) continue;
    seen[index] = true;
    chain.kinds[n++] = kind;
  }
  // Set before the loop below, so the kinds that loop adds fill the spare bytes without joining
  // the chain.
  chain.length = static_cast<std::uint8_t>(n);
  for (std::size_t index = 0; index < kModuleCount && n < kChainCapacity; ++index) {
    if (!seen[index]) chain.kinds[n++] = static_cast<ModuleKind>(index);
  }
  return chain;
}

// A view into the caller's chain: it must not outlive the chain, and later edits can change what
// it shows.
std::span<const ModuleKind> rack_chain_kinds(const RackChain& chain) {
  return std::span<const ModuleKind>(chain.kinds.data(), clamped_length(chain));
}

bool rack_chain_contains(const RackChain& chain, ModuleKind kind) { return chain_position(chain, kind).has_value(); }

bool rack_chains_equal(const RackChain& a, const RackChain& b) { return a == b; }

std::size_t rack_enabled_chain_count(const RackState& rack) {
  const auto kinds = rack_chain_kinds(rack.chain);
  return static_cast<std::size_t>(
      std::count_if(kinds.begin(), kinds.end(), [&](ModuleKind kind) { return rack_module_enabled(rack, kind); }));
}

// The reference points into the rack itself, so writes through it take effect at once.
ModuleBlock& rack_module(RackState& rack, ModuleKind kind) { return rack.modules[module_index(kind) % kModuleCount]; }

const ModuleBlock& rack_module(const RackState& rack, ModuleKind kind) {
  return rack.modules[module_index(kind) % kModuleCount];
}

bool rack_module_enabled(const RackState& rack, ModuleKind kind) { return rack_module(rack, kind).enabled; }

bool rack_module_in_use(const RackState& rack, ModuleKind kind) {
  if (is_base_module(kind) || rack_chain_contains(rack.chain, kind)) {
    return true;
  }
  const ModuleBlock defaults = default_module_block(kind);
  const ModuleBlock& block = rack_module(rack, kind);
  // A kind taken out with rack_chain_remove keeps its flag, so one that is off by default but
  // still enabled counts as in use here.
  if (block.enabled != defaults.enabled) return true;
  // Runs over all slots, not just the used ones, so a stray non-zero value in an unused slot also
  // counts as a difference.
  for (std::size_t i = 0; i < kModuleValueSlots; ++i) {
    if (!(block.values[i] == defaults.values[i])) return true;  // NaN differs
  }
  return false;
}

std::vector<ModuleKind> addable_modules(std::span<const ModuleKind> candidates, const RackChain& chain) {
  std::vector<ModuleKind> result;
  for (const ModuleKind kind : candidates) {
    if (!rack_chain_contains(chain, kind)) result.push_back(kind);
  }
  return result;
}

bool rack_has_tail(const RackState& rack) {
  for (const ModuleKind kind : {ModuleKind::kDelay, ModuleKind::kReverb, ModuleKind::kAcousticRoom}) {
    if (active_in_chain(rack, kind)) return true;
  }
  if (active_in_chain(rack, ModuleKind::kEnvelope)) {
    // A missing key or a NaN makes these tests false, so below_half is not simply the opposite of
    // at_least_half.
    const auto at_least_half = [&](std::string_view key) {
      const auto v = value_of(rack, ModuleKind::kEnvelope, key);
      return v && *v >= 0.5f;
    };
    const auto below_half = [&](std::string_view key) {
      const auto v = value_of(rack, ModuleKind::kEnvelope, key);
      return v && *v < 0.5f;
    };
    const auto positive = [&](std::string_view key) {
      const auto v = value_of(rack, ModuleKind::kEnvelope, key);
      return v && *v > 0.0f;
    };
    // With engine 1 and listen 0, a blend of 0.2 means a tail and a blend of 0 means none; with
    // listen 1, blend is ignored and either key filter above 0 is enough.
    if (at_least_half("engine") && ((at_least_half("listen") && (positive("key_hp") || positive("key_lp"))) ||
                                    (below_half("listen") && positive("blend")))) {
      return true;
    }
  }
  return stereo_image_tail_seconds(rack) > 0.0;
}

double stereo_image_tail_seconds(const RackState& rack) {
  constexpr ModuleKind kind = ModuleKind::kStereoImage;
  if (!active_in_chain(rack, kind)) return 0.0;
  const auto width = value_of(rack, kind, "width");
  const auto monitor = value_of(rack, kind, "monitor");
  if (!width || *width == 0.0f || !monitor || *monitor == 1.0f) return 0.0;
  // Missing and non-finite values become 0, which the thresholds below count as adding no time.
  const auto finite_or_zero = [&](std::string_view key) {
    const auto v = value_of(rack, kind, key);
    return (v && std::isfinite(*v)) ? static_cast<double>(*v) : 0.0;
  };
  const double f = finite_or_zero("bass_freq");
  const double g = finite_or_zero("shelf_gain");
  double seconds = 0.0;
  // The time falls as the frequency rises: 120 gives 0.1 s. The limits hold it between 0.02 s,
  // from 600 up, and 48 s, at 0.25 and below.
  if (f >= 1e-6) seconds += 12.0 / std::min(600.0, std::max(0.25, f));
  // The absolute value makes cuts and boosts count alike, and the time adds to the one above:
  // bass_freq 120 with a shelf gain of -3 gives 0.2 s.
  if (std::abs(g) >= 1e-9) seconds += 0.1;
  return seconds;
}

}  // namespace engine::domain::rack
