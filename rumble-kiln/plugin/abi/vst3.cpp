#include "rumble-kiln/plugin/abi/vst3.hpp"

#include <cstring>

namespace rumble_kiln::plugin::abi {

bool iid_equal(const void* raw, const Iid& id) { return std::memcmp(raw, id.bytes, sizeof id.bytes) == 0; }

}  // namespace rumble_kiln::plugin::abi
