#pragma once
// The reference count of an object the plug-in hands to the host: it starts
// at 1 (the creator's reference) and the last release deletes the object.
// Any thread may add or release a reference.
#include <atomic>
#include <cstdint>

namespace rumble_kiln::plugin::abi {

// One reference more; returns the new count.
inline std::uint32_t ref_count_add(std::atomic<std::uint64_t>& refs) noexcept {
  return static_cast<std::uint32_t>(refs.fetch_add(1, std::memory_order_relaxed) + 1);
}

// One reference fewer; calls `destroy()` (which deletes the object) when
// none is left. Returns the new count.
template <class Destroy>
std::uint32_t ref_count_release(std::atomic<std::uint64_t>& refs, Destroy destroy) noexcept {
  const std::uint64_t left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) destroy();
  return static_cast<std::uint32_t>(left);
}

}  // namespace rumble_kiln::plugin::abi
