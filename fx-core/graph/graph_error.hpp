#pragma once
// The error of every graph build. Produced only when a graph is built or its
// values are resolved, never on the audio thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "fx-core/history/storage.hpp"

namespace fx_core::graph {

using history::StorageError;
using history::StorageSize;

struct ResourceLimits {
  std::uint64_t maximum_bytes = 0;
  std::uint64_t maximum_allocations = 0;

  friend bool operator==(const ResourceLimits&, const ResourceLimits&) = default;
};

// `Layout` carries a storage error; `LimitExceeded` what was required, what
// was retained and the limits in force.
struct ResourceError {
  enum class Kind : std::uint8_t { Layout, LimitExceeded };
  Kind kind = Kind::Layout;
  StorageError layout = StorageError::InvalidShape;
  StorageSize required;
  StorageSize retained;
  ResourceLimits limits;

  friend bool operator==(const ResourceError&, const ResourceError&) = default;
};

// The variants; their names are their debug texts.
enum class GraphErrorKind : std::uint8_t {
  Resource,
  Storage,
  Invalid,
  TooLarge,
  UnsupportedVersion,
  InvalidSampleRate,
  UnequalChannels,
};

// A tagged variant: `message` is meaningful for `Invalid` (one finished
// English sentence), `storage` for `Storage`, `resource` for `Resource`;
// the other fields keep their defaults.
struct GraphError {
  GraphErrorKind kind = GraphErrorKind::Invalid;
  std::string message;
  StorageError storage = StorageError::InvalidShape;
  ResourceError resource;

  static GraphError invalid(std::string_view text) {
    GraphError e;
    e.kind = GraphErrorKind::Invalid;
    e.message = std::string(text);
    return e;
  }
  static GraphError of(GraphErrorKind k) {
    GraphError e;
    e.kind = k;
    return e;
  }
  static GraphError storage_error(StorageError s) {
    GraphError e;
    e.kind = GraphErrorKind::Storage;
    e.storage = s;
    return e;
  }
  static GraphError resource_error(const ResourceError& r) {
    GraphError e;
    e.kind = GraphErrorKind::Resource;
    e.resource = r;
    return e;
  }

  friend bool operator==(const GraphError&, const GraphError&) = default;
};

// Texts of the `Invalid` errors raised while resolving parameter values.
inline constexpr std::string_view kInvalidPhysicalRange = "invalid physical parameter range";
inline constexpr std::string_view kNonFinitePhysicalParam = "non-finite physical effect parameter";

// "Invalid", "TooLarge", ...
std::string_view graph_error_kind_name(GraphErrorKind kind);

// The message of an `Invalid` error, otherwise the variant's name, with the
// storage error for `Storage` ("Storage(CapacityOverflow)").
std::string graph_error_text(const GraphError& error);

}  // namespace fx_core::graph
