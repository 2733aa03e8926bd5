#pragma once
// Validation of a graph document: its shape and values, without looking at
// any sample rate, and its processing order. Runs when a graph is built.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/expected.hpp"
#include "fx-core/graph/document.hpp"
#include "fx-core/graph/graph_error.hpp"

namespace fx_core::graph {

inline constexpr std::size_t kMaxGraphNodes = 64;
inline constexpr std::size_t kMaxGraphConnections = 256;

// Message texts of the `Invalid` errors found by validation.
inline constexpr std::string_view kDuplicateNodeIdentity = "duplicate node identity";
inline constexpr std::string_view kEchoCapacityOutOfRange = "echo capacity must be1..=5000ms";
inline constexpr std::string_view kPhaserStagesOutOfRange = "phaser stages must be 2..=12";
inline constexpr std::string_view kParamNotOfNode = "parameter does not belong to node";
inline constexpr std::string_view kParamOutsideDomain = "physical parameter outside domain";
inline constexpr std::string_view kInputCannotReceive = "input node cannot receive connections";
inline constexpr std::string_view kNeedOneStereoInput = "graph requires exactly one stereo input";
inline constexpr std::string_view kUnknownOutput = "unknown output identity";
inline constexpr std::string_view kGainOutOfRange = "connection gain outside-4..=4";
inline constexpr std::string_view kUnknownSource = "unknown connection source";
inline constexpr std::string_view kGraphHasCycle = "graph contains a cycle";

struct GraphInput {
  std::uint64_t source = 0;  // node index
  double gain = 1.0;
};

struct ValidatedGraph {
  std::vector<std::size_t> order;               // node indices, processing order
  std::vector<std::vector<GraphInput>> inputs;  // per node, in connection order
  std::size_t output = 0;                       // node index
  std::unordered_map<NodeId, std::size_t> index_of;
};

rk::expected<ValidatedGraph, GraphError> validate_graph_document(const GraphDocument& document);

}  // namespace fx_core::graph
