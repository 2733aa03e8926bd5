#pragma once
// The rack state: the complete, self-contained setting of the rack (every
// module's control values and enabled flag, the master section and the chain
// order). A plain value of fixed size without pointers: copied, compared,
// boxed and handed between threads as a whole.
//
// Every operation here works in place on a valid ModuleKind (0..15) and is
// allocation-free, except addable_modules, which returns a list. A chain
// length byte above 16 is read as 16 by every operation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fx-core/output/peak_guard.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace engine::domain::rack {

using catalogue::kModuleCount;
using catalogue::kModuleValueSlots;
using catalogue::ModuleDescriptor;
using catalogue::ModuleKind;

inline constexpr float kMasterLevelMinDb = -24.0f;
inline constexpr float kMasterLevelMaxDb = 12.0f;
inline constexpr std::size_t kChainCapacity = 16;

using ModuleValues = std::array<float, kModuleValueSlots>;

// One module's block: slot i holds the control at index i of its descriptor;
// slots at and beyond the control count are unused and stay 0.
struct ModuleBlock {
  ModuleValues values{};
  bool enabled = false;

  friend bool operator==(const ModuleBlock&, const ModuleBlock&) = default;
};

// The processing order. Only the first min(length, 16) entries are
// meaningful; two chains are equal when those agree (the unused bytes do not
// count).
struct RackChain {
  std::array<ModuleKind, kChainCapacity> kinds{};
  std::uint8_t length = 0;

  friend bool operator==(const RackChain& a, const RackChain& b);
};

struct RackState {
  std::array<ModuleBlock, kModuleCount> modules{};  // indexed by ModuleKind
  float level_db = 0.0f;                            // master level, -24..+12
  fx_core::output::PeakGuardSettings guard{};
  bool limiter = true;  // master limiter switch
  RackChain chain{};

  friend bool operator==(const RackState&, const RackState&) = default;
};

// The default rack: descriptor defaults, comp/eq/cab/preamp enabled, the
// 12-module default chain (unused bytes 12, 13, 14, 15), level 0 dB, guard at
// its defaults, limiter on.
RackState default_rack_state();

// A block of the descriptor's defaults (unused slots 0) with its
// enabled-by-default flag.
ModuleBlock default_module_block(const ModuleDescriptor& module);
ModuleBlock default_module_block(ModuleKind kind);

// Makes a rack valid: dedupes the chain, clamps every module's used slots,
// sanitises the guard, and clamps the level (non-finite: 0 dB). Enabled flags
// and unused slots are left alone.
void sanitize_rack_state(RackState& rack);

// Clamps the first min(control count, 25) values through their descriptors.
void clamp_module_block(std::span<float, kModuleValueSlots> values, const ModuleDescriptor& module);

// Stores the clamped value of the control with this key; false (and no
// change) for an unknown key.
bool set_module_control(std::span<float, kModuleValueSlots> values, const ModuleDescriptor& module,
                        std::string_view key, float plain);

// The stored value of a control by key, or nothing for an unknown key.
std::optional<float> module_param_value(std::span<const float, kModuleValueSlots> values,
                                        const ModuleDescriptor& module, std::string_view key);

// Inserts a kind at its home position (dynamic-eq after eq, expander after
// gate, acoustic-room after reverb, stereo-image right before limiter; at the
// end when the anchor is absent or for other kinds) and enables it. A kind
// already in the chain is only enabled. Returns whether the chain changed; a
// full chain leaves the rack unchanged.
bool rack_chain_insert(RackState& rack, ModuleKind kind);

// Removes a kind, shifting the rest forward; returns whether it was present.
// The enabled flag is kept.
bool rack_chain_remove(RackChain& chain, ModuleKind kind);

// Removes a kind from the chain and clears its enabled flag; returns whether
// it was in the chain.
bool rack_chain_remove_and_disable(RackState& rack, ModuleKind kind);

// Moves a kind to a position (clamped to length - 1), shifting the entries in
// between; false when absent or already there.
bool rack_chain_move(RackChain& chain, ModuleKind kind, std::size_t position);

// Swaps the positions of two kinds; false (no change) when equal or either is
// absent.
bool rack_chain_swap(RackChain& chain, ModuleKind a, ModuleKind b);

// Appends a kind at the end when absent and the chain has room; returns
// whether it added.
bool rack_chain_append(RackChain& chain, ModuleKind kind);

// Keeps the first occurrence of each kind, in order.
void dedupe_rack_chain(RackChain& chain);

// A chain of the first occurrence of each kind in list order, at most 16. The
// unused bytes hold the kinds left out, in kind order.
RackChain rack_chain_from_kinds(std::span<const ModuleKind> kinds);

// The meaningful entries (length clamped to 16).
std::span<const ModuleKind> rack_chain_kinds(const RackChain& chain);
bool rack_chain_contains(const RackChain& chain, ModuleKind kind);
bool rack_chains_equal(const RackChain& a, const RackChain& b);
// How many chain modules are enabled.
std::size_t rack_enabled_chain_count(const RackState& rack);

ModuleBlock& rack_module(RackState& rack, ModuleKind kind);
const ModuleBlock& rack_module(const RackState& rack, ModuleKind kind);
bool rack_module_enabled(const RackState& rack, ModuleKind kind);

// True for the 12 base modules, a kind in the chain, or a module that differs
// from its default block (a non-number counts as different). Decides which
// modules a voice file carries.
bool rack_module_in_use(const RackState& rack, ModuleKind kind);

// The candidates, in their order, that are not in the chain.
std::vector<ModuleKind> addable_modules(std::span<const ModuleKind> candidates, const RackChain& chain);

// Whether the rack keeps sounding after its input stops (delay, reverb or
// acoustic-room enabled in the chain; the envelope's studio engine with its
// sidechain or blend active; or a stereo-image tail).
bool rack_has_tail(const RackState& rack);

// The tail in seconds of the stereo-image module's filters, 0 unless it is in
// the chain, enabled, with width not 0 and monitor not "Mid".
double stereo_image_tail_seconds(const RackState& rack);

}  // namespace engine::domain::rack
