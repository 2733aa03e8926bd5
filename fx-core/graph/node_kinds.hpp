#pragma once
// Numbers that name graph nodes: document codes, runtime node types and the
// studio effect kinds carried by runtime node type 12. Plain values, usable
// on any thread.
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fx_core::graph {

// Identity of a document node, chosen by the document's author.
using NodeId = std::uint32_t;

// One parameter id space shared by every node kind; an id keeps its role in
// every kind that uses it (7 is always a dry/wet mix, 34/35 a low/high cut).
using ParamId = std::uint8_t;

// Document node codes (the code byte of a `GraphNodeKind`). Valid codes are
// 0..34; the enum's u8 storage can carry any other byte, which no lookup
// below accepts.
enum class NodeCode : std::uint8_t {
  StereoInput = 0,
  LevelBalance = 1,
  Gain = 2,
  Biquad = 3,
  Echo = 4,
  PlateReverb = 5,
  StereoImager = 6,
  StereoBus = 7,
  Compressor = 8,
  Waveshaper = 9,
  Chorus = 10,
  Phaser = 11,
  StereoDelay = 12,
  Room = 13,
  DeEsser = 14,
  TransientShaper = 15,
  StereoMotionTremolo = 16,
  StereoMotionAutoPan = 17,
  Flanger = 18,
  Saturation = 19,
  StereoChorus = 20,
  Limiter = 21,
  DynamicEq = 22,
  Multiband = 23,
  Expander = 24,
  RotarySpeaker = 25,
  StereoPhaser = 26,
  AcousticRoom = 27,
  PatternDelay = 28,
  HarmonicDrive = 29,
  Resonance = 30,
  Octave = 31,
  StereoDetune = 32,
  HarmonicTremolo = 33,
  EnvelopeFilter = 34,
};

inline constexpr std::uint8_t kLastNodeCode = 34;
inline constexpr std::uint8_t kFirstStudioCode = 12;

constexpr std::uint8_t code_value(NodeCode code) { return static_cast<std::uint8_t>(code); }
constexpr bool is_known_code(NodeCode code) { return code_value(code) <= kLastNodeCode; }
constexpr bool is_studio_code(NodeCode code) {
  return code_value(code) >= kFirstStudioCode && code_value(code) <= kLastNodeCode;
}

// The kind of a document node: its code, a flag byte and a 32-bit payload
// whose meaning depends on the code. Flag byte: the `BiquadKind` of code 3,
// the curve of code 9, the look-ahead setting 0..3 of code 24. Payload: the
// history capacity in ms (f32 bits) of code 4, the stage count of code 11.
struct GraphNodeKind {
  NodeCode code = NodeCode::StereoInput;
  std::uint8_t flag = 0;
  std::uint32_t payload = 0;

  static constexpr GraphNodeKind of(NodeCode c, std::uint8_t flag_byte = 0) { return {c, flag_byte, 0}; }
  static constexpr GraphNodeKind echo(float capacity_ms) {
    return {NodeCode::Echo, 0, std::bit_cast<std::uint32_t>(capacity_ms)};
  }
  static constexpr GraphNodeKind phaser(std::uint32_t stages) { return {NodeCode::Phaser, 0, stages}; }

  constexpr float echo_capacity_ms() const { return std::bit_cast<float>(payload); }
  constexpr std::uint32_t phaser_stages() const { return payload; }
  // Low byte the code, high byte the flag byte.
  constexpr std::uint16_t code_word() const {
    return static_cast<std::uint16_t>(code_value(code) | (static_cast<unsigned>(flag) << 8));
  }

  friend constexpr bool operator==(const GraphNodeKind&, const GraphNodeKind&) = default;
};

// Runtime node types: codes 0..11 give the type of the same number, codes
// 12..34 give type 12 (the studio effect node).
enum class GraphNodeType : std::uint32_t {
  StereoInput = 0,
  LevelBalance = 1,
  Gain = 2,
  Biquad = 3,
  Echo = 4,
  PlateReverb = 5,
  StereoImager = 6,
  StereoBus = 7,
  Compressor = 8,
  Waveshaper = 9,
  Chorus = 10,
  Phaser = 11,
  Studio = 12,
};

// The runtime type of a code; nothing for a code outside 0..34.
std::optional<GraphNodeType> node_type_for_code(NodeCode code);

// The effect kinds of the studio node. `Invalid` (22) marks an invalid
// studio descriptor and is not a kind.
enum class StudioEffectKind : std::uint8_t {
  StereoDelay = 0,
  PatternDelay = 1,
  Room = 2,
  AcousticRoom = 3,
  DeEsser = 4,
  TransientShaper = 5,
  StereoMotion = 6,
  Flanger = 7,
  StereoChorus = 8,
  Saturation = 9,
  HarmonicDrive = 10,
  Resonance = 11,
  Octave = 12,
  StereoDetune = 13,
  HarmonicTremolo = 14,
  EnvelopeFilter = 15,
  Limiter = 16,
  DynamicEq = 17,
  Multiband = 18,
  Expander = 19,
  RotarySpeaker = 20,
  StereoPhaser = 21,
  Invalid = 22,
};

inline constexpr std::uint8_t kStudioKindCount = 22;

// The kind a studio code selects (codes 16 and 17 both give stereo motion);
// `Invalid` for any code outside 12..34.
StudioEffectKind studio_kind_for_code(NodeCode code);

// The kind's name, the words its messages use ("stereo delay", "limiter");
// empty for `Invalid` and unknown values.
std::string_view studio_kind_name(StudioEffectKind kind);

// The smallest document schema version a node of this code needs before its
// parameters are looked at: codes 0..5 need 1; 6, 7, 9, 10, 11 need 2; 8
// needs 3; 12..22 need 5; 23..34 need 6..17. A code outside 0..34 needs a
// version no document has (UINT32_MAX), so such a node never validates.
std::uint32_t node_base_min_version(NodeCode code);

// Schema versions 1..3 and 5..18 exist; 0, 4 and above 18 do not.
constexpr bool schema_version_supported(std::uint32_t version) {
  return (version >= 1 && version <= 3) || (version >= 5 && version <= 18);
}

}  // namespace fx_core::graph
