#pragma once
// The host parameter map: the rack seen as 196 automatable parameters with
// ids 0..195 that never change meaning (new modules and controls were
// appended behind the ids saved states and automation already use), and
// every per-id conversion the plug-in shell needs.
//
// Decoding, defaults, conversions and get/set on a rack are allocation-free
// and real-time safe. The text functions (names, units, value texts,
// parsing) allocate and belong on non-audio threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace engine::domain::parameter {

inline constexpr std::size_t kHostParamCount = 196;

enum class ParamOp : std::uint8_t {
  kModuleEnabled = 0,
  kModuleControl = 1,
  kMasterLevel = 2,
  kMasterLimiter = 3,
  kPeakGuard = 4,
};

// A decoded id. `kind` is the module kind for ops 0 and 1 and the peak guard
// control (0 Ceiling, 1 Release, 2 Hold, 3 Auto Release) for op 4; `index`
// is the control's slot for op 1. Fields an op ignores are 0.
struct ParamAddress {
  ParamOp op;
  std::uint8_t kind;
  std::uint64_t index;
};

// Equal ops and, for ops 0 and 4, kinds; for op 1 kind and index.
bool operator==(const ParamAddress& a, const ParamAddress& b);

constexpr std::size_t host_param_count() { return kHostParamCount; }

// The ids 0..195 in order.
std::span<const std::uint16_t, kHostParamCount> host_param_ids();

// The address an id stands for; none from 196 on.
std::optional<ParamAddress> decode_param_id(std::uint16_t id);

// The id of an address; none when it occurs nowhere (an index past the
// module's controls, for example).
std::optional<std::uint16_t> param_id_of(const ParamAddress& address);

// The control descriptor of a module-control address; null past the
// module's controls or for other ops.
const catalogue::ParamDescriptor* param_descriptor(const ParamAddress& address);

// How many of a kind's controls the first id block exposes.
std::size_t legacy_param_count(catalogue::ModuleKind kind);

// The normalized default of an id (0 for ids of no parameter).
float default_param_normalized(std::uint32_t id);

// True for the peak guard controls and for module controls at or past their
// kind's legacy count: a state that lacks them gives them their default.
bool param_default_if_missing(std::uint32_t id);

// Plain value of an editor edit as normalized 0..1 (non-finite gives 0).
float plain_to_normalized(const ParamAddress& address, float plain);

// The host's conversions (IEditController). Ids of no parameter pass the
// value through.
double host_normalized_to_plain(std::uint32_t id, double normalized);
double host_plain_to_normalized(std::uint32_t id, double plain);

std::string param_name(std::uint32_t id);
std::string param_short_title(std::uint32_t id);
std::string param_units_text(std::uint32_t id);
std::int32_t param_step_count(std::uint32_t id);
// The unit (group) a parameter belongs to: kinds 0-8 → 1-9, master → 10,
// kinds 9-15 → 11-17.
std::int32_t param_unit_id(std::uint32_t id);
// The normalized value a host's text names, or none.
std::optional<double> param_from_text(std::uint32_t id, std::string_view text);

}  // namespace engine::domain::parameter
