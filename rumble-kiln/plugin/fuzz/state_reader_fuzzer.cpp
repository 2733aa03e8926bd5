// Feeds arbitrary host streams to the component's setState: framing, the
// blob reader and the apply path must never crash, and a refused blob must
// leave the saved state as it was.
//
// The first byte steers: its low bit set frames the rest as one payload (so
// most inputs reach the blob reader instead of failing on the length word),
// and its upper bits choose how many bytes each stream read hands out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/plugin/tests/state_memory_stream.hpp"

using rumble_kiln::plugin::PluginComponent;
using rumble_kiln::plugin::test::MemoryStream;
namespace abi = rumble_kiln::plugin::abi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PluginComponent* component = PluginComponent::create();
  if (size == 0) return 0;
  MemoryStream before;
  if (static_cast<abi::IComponent*>(component)->getState(&before) != abi::kResultOk) std::abort();
  const std::vector<std::uint8_t> rest(data + 1, data + size);
  MemoryStream in = (data[0] & 1) != 0 ? rumble_kiln::plugin::test::framed(rest) : MemoryStream(rest);
  in.max_chunk = 1 + (data[0] >> 1);
  const abi::tresult result = static_cast<abi::IEditController*>(component)->setState(&in);
  MemoryStream after;
  if (static_cast<abi::IComponent*>(component)->getState(&after) != abi::kResultOk) std::abort();
  if (result != abi::kResultOk && after.bytes != before.bytes) std::abort();
  return 0;
}
