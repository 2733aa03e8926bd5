/*
 * Turns graph errors into text: an Invalid error speaks through its own message, the others
 * through the name of their kind.
 */
#include "fx-core/graph/graph_error.hpp"

namespace fx_core::graph {

std::string_view graph_error_kind_name(GraphErrorKind kind) {
  switch (kind) {
    case GraphErrorKind::Resource: return "Resource";
    case GraphErrorKind::Storage: return "Storage";
    case GraphErrorKind::Invalid: return "Invalid";
    case GraphErrorKind::TooLarge: return "TooLarge";
    case GraphErrorKind::UnsupportedVersion: return "UnsupportedVersion";
    case GraphErrorKind::InvalidSampleRate: return "InvalidSampleRate";
    case GraphErrorKind::UnequalChannels: return "UnequalChannels";
  }
  // Reached only by a value that is none of the enumerators, since each of them returns above.
  return "Unknown";
}

std::string graph_error_text(const GraphError& error) {
  if (error.kind == GraphErrorKind::Invalid) return error.message;
  std::string text(graph_error_kind_name(error.kind));
  if (error.kind == GraphErrorKind::Storage) {
    // Any storage error other than CapacityOverflow is printed as InvalidShape.
    text += error.storage == StorageError::CapacityOverflow ? "(CapacityOverflow)" : "(InvalidShape)";
  }
  return text;
}

}  // namespace fx_core::graph
