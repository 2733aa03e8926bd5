#pragma once
// The error of every graph build. Produced only when a graph is built or its
// values are resolved, never on the audio thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace fx_core::graph {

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

// `Invalid` carries one finished English sentence; the other variants carry
// no text (the storage and resource details join with the graph compiler).
struct GraphError {
  GraphErrorKind kind = GraphErrorKind::Invalid;
  std::string message;

  static GraphError invalid(std::string_view text) { return {GraphErrorKind::Invalid, std::string(text)}; }
  static GraphError of(GraphErrorKind k) { return {k, {}}; }

  friend bool operator==(const GraphError&, const GraphError&) = default;
};

// Texts of the `Invalid` errors raised while resolving parameter values.
inline constexpr std::string_view kInvalidPhysicalRange = "invalid physical parameter range";
inline constexpr std::string_view kNonFinitePhysicalParam = "non-finite physical effect parameter";

// "Invalid", "TooLarge", ...
std::string_view graph_error_kind_name(GraphErrorKind kind);

// The message of an `Invalid` error, otherwise the variant's name.
std::string graph_error_text(const GraphError& error);

}  // namespace fx_core::graph
