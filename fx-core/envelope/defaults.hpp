#pragma once
// Default parameter values of a graph node kind, from the descriptor table.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/fatal.hpp"
#include "fx-core/graph/descriptors.hpp"

namespace fx_core::envelope {

template <std::size_t N>
std::array<double, N> table_defaults(graph::NodeCode code) {
  const auto rows = graph::static_param_descriptors(graph::GraphNodeKind::of(code));
  if (rows.size() != N) rk::fatal("a processor's parameter count differs from its descriptor table");
  std::array<double, N> v{};
  std::transform(rows.begin(), rows.end(), v.begin(), [](const auto& d) { return d.default_value; });
  return v;
}

}  // namespace fx_core::envelope
