/*
 * Maps document node codes to runtime types, studio effect kinds, names and base schema versions
 * through constant tables. Codes below 12 keep their own number as runtime type, while the studio
 * codes share one type and are told apart by their kind. Codes past the last known one are caught
 * before a table is indexed.
 */
#include "fx-core/graph/node_kinds.hpp"

#include <array>
#include <limits>

namespace fx_core::graph {

namespace {

using K = StudioEffectKind;

// Studio kinds of codes 12..34, in code order.
constexpr std::array<StudioEffectKind, 23> kStudioKindOfCode = {
    K::StereoDelay, K::Room,          K::DeEsser,      K::TransientShaper, K::StereoMotion,   K::StereoMotion,
    K::Flanger,     K::Saturation,    K::StereoChorus, K::Limiter,         K::DynamicEq,      K::Multiband,
    K::Expander,    K::RotarySpeaker, K::StereoPhaser, K::AcousticRoom,    K::PatternDelay,   K::HarmonicDrive,
    K::Resonance,   K::Octave,        K::StereoDetune, K::HarmonicTremolo, K::EnvelopeFilter,
};

// Indexed by the StudioEffectKind value, not by document code as the table above is, so the two
// orders differ.
constexpr std::array<std::string_view, kStudioKindCount> kStudioKindNames = {
    "stereo delay",     "pattern delay", "room",       "acoustic room", "de-esser",
    "transient shaper", "stereo motion", "flanger",    "stereo chorus", "saturation",
    "harmonic drive",   "resonance",     "octave",     "stereo detune", "harmonic tremolo",
    "envelope filter",  "limiter",       "dynamic EQ", "multiband",     "expander",
    "rotary speaker",   "stereo phaser",
};

// Base minimum schema versions of codes 0..11.
constexpr std::array<std::uint32_t, 12> kBaseVersionOfPlainCode = {1, 1, 1, 1, 1, 1, 2, 2, 3, 2, 2, 2};

}  // namespace

std::optional<GraphNodeType> node_type_for_code(NodeCode code) {
  const auto c = code_value(code);
  if (c > kLastNodeCode) return std::nullopt;
  if (c >= kFirstStudioCode) return GraphNodeType::Studio;
  // The cast is valid because the enumerators 0 to 11 have the same numbers as the codes.
  return static_cast<GraphNodeType>(c);
}

StudioEffectKind studio_kind_for_code(NodeCode code) {
  if (!is_studio_code(code)) return StudioEffectKind::Invalid;
  // The subtraction makes code 12 entry 0 and code 34 entry 22, the last of the 23.
  return kStudioKindOfCode[code_value(code) - kFirstStudioCode];
}

std::string_view studio_kind_name(StudioEffectKind kind) {
  const auto k = static_cast<std::uint8_t>(kind);
  if (k >= kStudioKindCount) return {};
  return kStudioKindNames[k];
}

std::uint32_t node_base_min_version(NodeCode code) {
  const auto c = code_value(code);
  // The table has one entry for each code below kFirstStudioCode, so moving that constant means
  // resizing the table.
  if (c < kFirstStudioCode) return kBaseVersionOfPlainCode[c];
  if (c <= 22) return 5;
  // From here each code needs one version more than the code before it: 23 gives 6, 24 gives 7 and
  // 34 gives 17.
  if (c <= kLastNodeCode) return 6u + (c - 23u);
  return std::numeric_limits<std::uint32_t>::max();
}

}  // namespace fx_core::graph
