#pragma once
// The static module catalogue: the 16 rack modules and every control they
// carry. Constant data built into the program; nothing changes it, and every
// reader (rack state, value conversions, voice files, module adapters, views,
// the plug-in's parameter map) goes through it.
//
// All lookups are pure, allocation-free and safe on any thread, including the
// audio thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace engine::domain::catalogue {

// A module kind is at the same time its catalogue index, its block index in a
// rack state and the byte stored in the rack's chain order.
enum class ModuleKind : std::uint8_t {
  kGate = 0,
  kComp = 1,
  kDrive = 2,
  kEq = 3,
  kOctave = 4,
  kChorus = 5,
  kCab = 6,
  kDelay = 7,
  kReverb = 8,
  kEnvelope = 9,
  kPreamp = 10,
  kLimiter = 11,
  kDynamicEq = 12,
  kExpander = 13,
  kAcousticRoom = 14,
  kStereoImage = 15,
};

inline constexpr std::size_t kModuleCount = 16;
// Value slots of one module block; no module has more controls than this.
inline constexpr std::size_t kModuleValueSlots = 25;

constexpr std::uint8_t module_index(ModuleKind kind) { return static_cast<std::uint8_t>(kind); }

// The kind with the given index, or nothing for an index outside 0..15.
constexpr std::optional<ModuleKind> module_kind_from_index(unsigned index) {
  if (index >= kModuleCount) return std::nullopt;
  return static_cast<ModuleKind>(index);
}

// Display unit of a continuous control. The numbering is part of the
// catalogue's contract (stored as u8).
enum class ParamUnit : std::uint8_t {
  kDb = 0,
  kDbfs = 1,
  kHz = 2,
  kMs = 3,
  kSeconds = 4,
  kPercent = 5,  // plain value is a fraction, shown times 100
  kRatio = 6,    // shown with ":1"
  kSemitones = 7,
  kOctaves = 8,
  kNone = 9,
  kDegrees = 10,
};

enum class ParamTaper : std::uint8_t {
  kLinear = 0,
  kLogarithmic = 1,
};

// A continuous control. Invariant: min <= max, both finite. The centred flag
// marks bipolar controls; it is presentation data only.
struct ContinuousParam {
  ParamUnit unit;
  ParamTaper taper;
  bool centred;
  float min;
  float max;
};

// A choice control: the plain value is the option index held as a float.
struct ChoiceParam {
  std::span<const std::string_view> options;
};

struct ParamDescriptor {
  std::variant<ContinuousParam, ChoiceParam> kind;
  std::string_view key;    // unique within its module, matched exactly
  std::string_view label;  // shown beside the control
  float default_value;     // plain value (option index for a choice)
  // The default value switches the control's stage off: shown as "Off", read
  // as 0 by module adapters.
  bool off_at_default;

  constexpr const ContinuousParam* continuous() const { return std::get_if<ContinuousParam>(&kind); }
  constexpr const ChoiceParam* choice() const { return std::get_if<ChoiceParam>(&kind); }
  constexpr bool is_choice() const { return choice() != nullptr; }
  // Lower and upper bound of the plain value (0 and count - 1 for a choice).
  constexpr float min_value() const {
    if (const auto* c = continuous()) return c->min;
    return 0.0f;
  }
  constexpr float max_value() const {
    if (const auto* c = continuous()) return c->max;
    const auto n = choice()->options.size();
    return n == 0 ? 0.0f : static_cast<float>(n - 1);
  }
};

struct ModuleDescriptor {
  std::string_view id;                        // module key of voice files, matched exactly
  std::string_view display_name;              // shown on cards and in the chain strip
  std::string_view description;               // one line under the name
  std::string_view accent;                    // "#rrggbb", lower-case hexadecimal
  std::span<const ParamDescriptor> controls;  // slot order, at most 25
  std::uint8_t catalogue_index;               // equal to the module's kind
  bool enabled_by_default;

  constexpr ModuleKind kind() const { return static_cast<ModuleKind>(catalogue_index); }
};

// The 16 descriptors in kind order.
std::span<const ModuleDescriptor, kModuleCount> module_catalogue();

// The descriptor of a kind.
const ModuleDescriptor& module_descriptor(ModuleKind kind);

// The descriptor whose id equals the text exactly (case-sensitive), or null.
const ModuleDescriptor* module_descriptor_by_id(std::string_view id);

// The slot of the control whose key equals the text exactly, or nothing.
std::optional<std::size_t> module_param_index(const ModuleDescriptor& module, std::string_view key);

// The control whose key equals the text exactly, or null.
const ParamDescriptor* find_module_param(const ModuleDescriptor& module, std::string_view key);

}  // namespace engine::domain::catalogue
