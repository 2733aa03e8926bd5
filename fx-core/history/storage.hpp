#pragma once
// Memory accounting shared by the effect layouts and the graph compiler.
#include <cstdint>
#include <optional>

namespace fx_core::history {

// Why a storage plan could not be made.
enum class StorageError : std::uint8_t {
  InvalidShape = 0,
  CapacityOverflow = 1,
};

// An amount of memory and the number of separate heap blocks it takes.
struct StorageSize {
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;

  friend bool operator==(const StorageSize&, const StorageSize&) = default;
};

// Sum of two sizes, or nothing when either field would overflow.
inline std::optional<StorageSize> checked_add(StorageSize a, StorageSize b) {
  StorageSize sum;
  if (__builtin_add_overflow(a.bytes, b.bytes, &sum.bytes)) return std::nullopt;
  if (__builtin_add_overflow(a.allocations, b.allocations, &sum.allocations)) return std::nullopt;
  return sum;
}

}  // namespace fx_core::history
