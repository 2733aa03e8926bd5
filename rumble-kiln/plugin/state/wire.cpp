/*
 * Converts a rack to a versioned byte payload and back, and carries that payload through the
 * host's stream behind a length word. Writing settles the version first, because the version fixes
 * both the header size and the number of values that follow. Reading checks the header and chain,
 * puts defaults where an older version has no values, lays the stored values over them in id order
 * and sanitizes last. That order matters: defaults applied after the values would erase them. The
 * functions share constants but no mutable state, and a refused payload costs only a local copy of
 * the rack.
 */
#include "rumble-kiln/plugin/state/wire.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"

namespace rumble_kiln::plugin::state {

namespace param = engine::domain::parameter;
namespace catalogue = engine::domain::catalogue;
namespace rack = engine::domain::rack;
using catalogue::ModuleKind;

namespace {

// Matches the count that state_param_count gives for versions 1 to 3. From this id on, read_value
// checks for an exact default.
constexpr std::size_t kLegacyParamCount = 102;
constexpr std::int32_t kMaxChunk = std::numeric_limits<std::int32_t>::max();

// Modules whose values only later versions carry, with the first version
// that does.
struct LateModule {
  ModuleKind kind;
  std::uint16_t version;
};
// The reader resets these blocks for a blob older than the listed version, or refuses the blob if
// its chain names the module. The thresholds have to agree with the versions state_version_for
// returns, or the writer would produce blobs the reader refuses.
constexpr std::array<LateModule, 4> kLateModules = {{
    {ModuleKind::kDynamicEq, 4},
    {ModuleKind::kExpander, 5},
    {ModuleKind::kAcousticRoom, 6},
    {ModuleKind::kStereoImage, 9},
}};

// Control slots [first, last] of a module that only later versions carry.
struct LateControls {
  ModuleKind kind;
  std::size_t first;
  std::size_t last;
  std::uint16_t version;
};
// Both ends are inclusive, so slots 2 to 17 are 16 values, the step from 152 to 168 at version 7.
// Envelope slots 6 to 24 are 19 values, the step from 168 to 187 at version 8.
constexpr LateControls kOctaveLate{ModuleKind::kOctave, 2, 17, 7};
constexpr LateControls kEnvelopeLate{ModuleKind::kEnvelope, 6, 24, 8};

// True when the slots hold nothing an older version would lose. The range is also cut at the
// module's real control count, so the table cannot index past the descriptor.
bool controls_at_defaults(const RackState& r, const LateControls& late) {
  const auto& module = catalogue::module_descriptor(late.kind);
  const auto& values = rack::rack_module(r, late.kind).values;
  for (std::size_t i = late.first; i <= late.last && i < module.controls.size(); ++i) {
    if (!(values[i] == module.controls[i].default_value)) return false;  // NaN differs
  }
  return true;
}

// Covers the same slots as controls_at_defaults. It is needed because the reader starts from the
// current rack, whose values would otherwise show through an older blob.
void reset_controls(RackState& r, const LateControls& late) {
  const auto& module = catalogue::module_descriptor(late.kind);
  auto& values = rack::rack_module(r, late.kind).values;
  for (std::size_t i = late.first; i <= late.last && i < module.controls.size(); ++i) {
    values[i] = module.controls[i].default_value;
  }
}

// Shifting makes the byte order independent of the machine: 0x00000102 is stored as 02 01 00 00.
void put_u32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* in) {
  // Each byte is widened to unsigned before its shift; a plain byte would promote to signed int,
  // and a top byte of 0x80 or more would reach the sign bit.
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// Writes a value into the rack as the reader does: module controls from id
// 102 on that hold exactly their normalized default take the catalogue
// default itself, so a round trip cannot move them by conversion round-off.
void read_value(std::uint32_t id, RackState& r, float value) {
  if (id >= kLegacyParamCount) {
    const auto address = param::decode_param_id(static_cast<std::uint16_t>(id));
    if (address && address->op == param::ParamOp::kModuleControl) {
      const catalogue::ParamDescriptor* control = param::param_descriptor(*address);
      // Exact equality limits the shortcut to the default itself. A value merely close to it takes
      // the ordinary conversion below and keeps its difference.
      if (control != nullptr && value == catalogue::param_normalized_from_plain(*control, control->default_value)) {
        rack::rack_module(r, static_cast<ModuleKind>(address->kind)).values[address->index] = control->default_value;
        return;
      }
    }
  }
  param::set_param_normalized(id, r, value);
}

}  // namespace

// A new version needs a case here as well as a higher kNewestVersion. With only the latter raised,
// the count would be 0 and the reader would accept the blob without loading a single value.
std::size_t state_param_count(std::uint16_t version) {
  switch (version) {
    case 1:
    case 2:
    case 3: return 102;
    case 4: return 116;
    case 5: return 133;
    case 6: return 152;
    case 7: return 168;
    case 8: return 187;
    case 9: return 196;
    default: return 0;
  }
}

// Tests run from newest to oldest and the first match wins, since a later version also carries
// what the earlier ones do. Changed late octave controls together with an expander in use give 7,
// which holds both.
std::uint16_t state_version_for(const RackState& r) {
  if (rack::rack_module_in_use(r, ModuleKind::kStereoImage)) return 9;
  if (!controls_at_defaults(r, kEnvelopeLate)) return 8;
  if (!controls_at_defaults(r, kOctaveLate)) return 7;
  if (rack::rack_module_in_use(r, ModuleKind::kAcousticRoom)) return 6;
  if (rack::rack_module_in_use(r, ModuleKind::kExpander)) return 5;
  if (rack::rack_module_in_use(r, ModuleKind::kDynamicEq)) return 4;
  if (r.guard.mode == param::GuardMode::kTruePeak) return 3;
  return 2;
}

std::vector<std::uint8_t> state_writer(const RackState& r) {
  const std::uint16_t version = state_version_for(r);
  const std::size_t count = state_param_count(version);
  const auto chain = rack::rack_chain_kinds(r.chain);
  // Seven bytes are the tag, the version and the chain length. With five modules, version 2 puts
  // the values at 12 and totals 12 + 4 * 102 = 420 bytes; version 9 puts them at 13 and totals
  // 797.
  const std::size_t values_at = 7 + chain.size() + (version > 2 ? 1 : 0);
  std::vector<std::uint8_t> out(values_at + 4 * count);
  std::memcpy(out.data(), kMagic, 4);
  out[4] = static_cast<std::uint8_t>(version & 0xFF);
  out[5] = static_cast<std::uint8_t>(version >> 8);
  out[6] = static_cast<std::uint8_t>(chain.size());
  for (std::size_t i = 0; i < chain.size(); ++i) out[7 + i] = catalogue::module_index(chain[i]);
  // Version 3 is chosen only for true peak, so its byte is 1 here, the one mode the reader accepts
  // for that version.
  if (version > 2) out[7 + chain.size()] = r.guard.mode == param::GuardMode::kTruePeak ? 1 : 0;
  for (std::uint32_t id = 0; id < count; ++id) {
    put_u32(out.data() + values_at + 4 * id, std::bit_cast<std::uint32_t>(param::get_param_normalized(id, r)));
  }
  return out;
}

rk::expected<RackState, std::string> state_reader(std::span<const std::uint8_t> payload, const RackState& current) {
  using Refusal = rk::unexpected<std::string>;
  // Six bytes cover the tag and version, which is the whole header of version 1; the length byte
  // is checked separately for later versions.
  if (payload.size() < 6) return Refusal("state is too short to be a Rumble Kiln rack");
  if (std::memcmp(payload.data(), kMagic, 4) != 0) {
    return Refusal("state does not start with the Rumble Kiln tag");
  }
  const std::uint16_t version = static_cast<std::uint16_t>(payload[4] | payload[5] << 8);
  if (version == 0) return Refusal("state format 0 is not supported");
  if (version > kNewestVersion) {
    return Refusal(fmt::format("state format {} is newer than this build supports", version));
  }

  RackState r = current;
  // Blobs before version 3 have no mode byte, so without this reset they would inherit true peak
  // from the current rack.
  r.guard.mode = param::GuardMode::kLive;
  std::size_t values_at = 6;
  const std::size_t count = state_param_count(version);
  if (version == 1) {
    r.chain = param::default_rack_state().chain;
  } else {
    if (payload.size() < 7) return Refusal("state is truncated before the rack chain header");
    const std::size_t length = payload[6];
    if (length > rack::kChainCapacity) {
      return Refusal(fmt::format("state declares {} rack slots, more than this build supports", length));
    }
    // Checked before the loop so that every chain byte it reads lies inside the payload. A length
    // of 0 passes and gives an empty chain.
    if (7 + length > payload.size()) return Refusal("state is truncated inside the rack chain");
    rack::RackChain chain{};
    std::array<bool, catalogue::kModuleCount> taken{};
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t byte = payload[7 + i];
      const auto kind = catalogue::module_kind_from_index(byte);
      if (!kind) return Refusal(fmt::format("state references unknown rack module slot {}", byte));
      if (taken[byte]) {
        return Refusal(
            fmt::format("state repeats rack module {} in the chain", catalogue::module_descriptor(*kind).id));
      }
      taken[byte] = true;
      chain.kinds[chain.length++] = *kind;
    }
    r.chain = chain;
    values_at = 7 + length;
    if (version >= 3) {
      const bool present = values_at < payload.size();
      const std::uint8_t mode = present ? payload[values_at] : 0xFF;
      // Mode 0 is refused in version 3 because that version exists for true peak. The 0xFF
      // placeholder is not a real mode; a missing byte is already caught by the first test.
      if (!present || !(mode == 1 || (mode == 0 && version >= 4))) {
        return Refusal("state has a missing or unsupported master guard mode");
      }
      if (mode == 1) r.guard.mode = param::GuardMode::kTruePeak;
      ++values_at;
      // The subtraction cannot wrap: the mode byte was present, so values_at is at most the
      // payload size after the increment. Extra bytes after the values are accepted.
      if (payload.size() - values_at < 4 * count) {
        return Refusal(fmt::format("state format {} is truncated inside its parameters", version));
      }
    }
  }

  // For a version 6 blob only the stereo image entry applies, since 6 is below 9 but not below 4,
  // 5 or 6.
  for (const LateModule& late : kLateModules) {
    if (version >= late.version) continue;
    if (rack::rack_chain_contains(r.chain, late.kind)) {
      return Refusal(fmt::format("state requires a {} payload for that module",
                                 catalogue::module_descriptor(late.kind).display_name));
    }
    rack::rack_module(r, late.kind) = rack::default_module_block(late.kind);
  }
  if (version < kOctaveLate.version) reset_controls(r, kOctaveLate);
  if (version < kEnvelopeLate.version) reset_controls(r, kEnvelopeLate);

  for (std::uint32_t id = 0; id < count; ++id) {
    const std::size_t at = values_at + 4 * static_cast<std::size_t>(id);
    float value = 0.0f;
    // A value cut off partway counts as missing. With version 2 and five modules, id 10 starts at
    // 12 + 40 = 52 and needs at least 56 bytes.
    if (at + 4 <= payload.size()) {
      value = std::bit_cast<float>(get_u32(payload.data() + at));
    } else if (param::param_default_if_missing(id)) {
      value = param::default_param_normalized(id);
    } else {
      continue;  // versions 1 and 2 only: the id keeps the current value
    }
    read_value(id, r, value);
  }
  rack::sanitize_rack_state(r);
  return r;
}

abi::tresult write_state_stream(abi::IBStream* stream, std::span<const std::uint8_t> payload) {
  // Both checks come before the first write, so a refused payload leaves the stream untouched.
  if (stream == nullptr || payload.size() > kMaxPayloadBytes) return abi::kInvalidArgument;
  std::uint8_t length[4];
  put_u32(length, static_cast<std::uint32_t>(payload.size()));
  const auto write_all = [stream](const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const auto chunk = static_cast<std::int32_t>(std::min<std::size_t>(size, kMaxChunk));
      std::int32_t written = 0;
      const abi::tresult result = stream->write(const_cast<std::uint8_t*>(data), chunk, &written);
      // A count of zero would loop forever, and one above the chunk would wrap the unsigned
      // remaining size.
      if (result != abi::kResultOk || written <= 0 || written > chunk) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  };
  if (!write_all(length, 4) || !write_all(payload.data(), payload.size())) return abi::kResultFalse;
  return abi::kResultOk;
}

std::optional<std::vector<std::uint8_t>> read_state_stream(abi::IBStream* stream) {
  if (stream == nullptr) return std::nullopt;
  const auto read_all = [stream](std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const auto chunk = static_cast<std::int32_t>(std::min<std::size_t>(size, kMaxChunk));
      std::int32_t got = 0;
      const abi::tresult result = stream->read(data, chunk, &got);
      // kResultFalse is tolerated as long as bytes arrived, so a stream may flag a short read this
      // way and be asked again for the rest.
      if ((result != abi::kResultOk && result != abi::kResultFalse) || got <= 0 || got > chunk) return false;
      data += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  };
  std::uint8_t length_bytes[4];
  if (!read_all(length_bytes, 4)) return std::nullopt;
  const std::uint32_t length = get_u32(length_bytes);
  if (length > kMaxPayloadBytes) return std::nullopt;
  // A zero length yields an empty payload without another stream call; state_reader then refuses
  // it as too short.
  std::vector<std::uint8_t> payload(length);
  if (!read_all(payload.data(), payload.size())) return std::nullopt;
  return payload;
}

}  // namespace rumble_kiln::plugin::state
