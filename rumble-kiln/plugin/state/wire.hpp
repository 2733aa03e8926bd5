#pragma once
// The plug-in's state blob ("RK01", versions 1 to 9) and its framing in the
// host's stream.
//
// Payload (little-endian): "RK01", u16 version; from version 2 the chain
// length L (at most 16) and L module-kind bytes; from version 3 one guard-mode
// byte (0 live, 1 true peak; version 3 only 1); then the f32 normalized values
// of host ids 0..N-1, N fixed by the version. The writer picks the oldest
// version that holds the rack; the reader accepts every version, fills what
// an older version lacks and refuses a broken blob with one sentence.
//
// Framing: u32 payload length (at most 65536), then the payload.
//
// Everything here allocates and runs on the host's GUI thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"
#include "rumble-kiln/plugin/abi/vst3.hpp"

namespace rumble_kiln::plugin::state {

using engine::domain::parameter::RackState;

inline constexpr std::size_t kMaxPayloadBytes = 65536;
inline constexpr std::uint16_t kNewestVersion = 9;
inline constexpr char kMagic[4] = {'R', 'K', '0', '1'};

// Values a blob of this version carries (102 for versions 1 to 3, 196 for
// 9); 0 outside 1..9.
std::size_t state_param_count(std::uint16_t version);

// The oldest version that holds the rack (2 at the least; 1 is never
// written).
std::uint16_t state_version_for(const RackState& rack);

// The payload of a rack: 7 + L + (1 from version 3) + 4N bytes.
std::vector<std::uint8_t> state_writer(const RackState& rack);

// The rack a payload describes, starting from `current` (ids an old version
// lacks keep or reset their values as the version rules say), sanitized; or
// the sentence saying why the blob is refused. `current` is never changed.
rk::expected<RackState, std::string> state_reader(std::span<const std::uint8_t> payload, const RackState& current);

// Writes the length word and the payload. 2 for a null stream or a payload
// over 65536 bytes, 1 when the stream fails or reports an impossible count,
// 0 on success.
abi::tresult write_state_stream(abi::IBStream* stream, std::span<const std::uint8_t> payload);

// Reads one framed payload; nothing for a null stream, a length word above
// 65536 (refused before any payload byte is read), or a failed or stalled
// read. Short reads are continued until the length is complete.
std::optional<std::vector<std::uint8_t>> read_state_stream(abi::IBStream* stream);

}  // namespace rumble_kiln::plugin::state
