// Feeds arbitrary host streams to the component's setState: framing, the
// blob reader and the apply path must never crash, and a refused blob must
// leave the saved state as it was.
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
  MemoryStream before;
  if (static_cast<abi::IComponent*>(component)->getState(&before) != abi::kResultOk) std::abort();
  // The first byte picks a read chunk so short reads are exercised too.
  MemoryStream in(std::vector<std::uint8_t>(data, data + size));
  if (size > 0) in.max_chunk = 1 + data[0] % 64;
  const abi::tresult result = static_cast<abi::IEditController*>(component)->setState(&in);
  MemoryStream after;
  if (static_cast<abi::IComponent*>(component)->getState(&after) != abi::kResultOk) std::abort();
  if (result != abi::kResultOk && after.bytes != before.bytes) std::abort();
  return 0;
}
