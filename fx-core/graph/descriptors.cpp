/*
 * Looks up the parameter rows of a node kind and narrows their ranges to what one node and one
 * sample rate allow. Rows start in a shared table, are copied so that an echo's capacity can be
 * written in, and then get limits that depend on the rate. Values are clamped and rounded only
 * against the row they are given, so the caller decides which of these stages applies.
 */
#include "fx-core/graph/descriptors.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core::graph {

namespace {

constexpr std::uint8_t kBiquadLowpass = 3;
constexpr std::uint8_t kBiquadHighpass = 4;
constexpr ParamId kEchoDelayId = 5;
constexpr double kEchoDefaultDelayMs = 350.0;

// Ids whose maximum follows the sample rate, and the fraction of the rate.
double rate_limit_fraction(ParamId id) {
  // At 48000 Hz a fraction of 0.45 limits the maximum to 21600 and 0.42 to 20160. A result of 0
  // means the id has no such limit.
  switch (id) {
    case 2:
    case 8:
    case 34:
    case 35:
    case 72:
    case 73:
    case 178:
    case 213: return 0.45;
    case 166:
    case 167: return 0.42;
    default: return 0.0;
  }
}

bool rate_supported(float rate) {
  return std::isfinite(rate) && rate >= kMinGraphSampleRate && rate <= kMaxGraphSampleRate;
}

// Callers must rule out NaN first, as it would pass through both comparisons. If min is above max,
// the result is max before any rounding.
double clamp_and_step(const GraphParamDescriptor& d, double value) {
  // max/min rather than std::clamp: defined even for a descriptor whose
  // range is empty.
  double v = std::min(std::max(value, d.min), d.max);
  if (d.stepped != 0) v = std::round(v);  // halves away from zero
  return v;
}

}  // namespace

std::span<const GraphParamDescriptor> static_param_descriptors(const GraphNodeKind& kind) {
  const auto table = graph_param_descriptor_table();
  switch (kind.code) {
    case NodeCode::StereoInput: return {};
    case NodeCode::Gain: return table.subspan(0, 1);
    case NodeCode::Biquad:
      // The two pass kinds have their own rows; other biquad flags go on to the slice search
      // below.
      if (kind.flag == kBiquadLowpass || kind.flag == kBiquadHighpass) return biquad_pass_descriptors();
      break;
    default: break;
  }
  for (const auto& slice : graph_param_slices()) {
    if (slice.code == kind.code) return table.subspan(slice.first, slice.count);
  }
  return {};
}

// Returns copies, so the echo changes never reach the shared table.
std::vector<GraphParamDescriptor> node_param_descriptors(const GraphNodeKind& kind) {
  const auto rows = static_param_descriptors(kind);
  std::vector<GraphParamDescriptor> out(rows.begin(), rows.end());
  if (kind.code == NodeCode::Echo) {
    const double capacity = kind.echo_capacity_ms();
    for (auto& d : out) {
      if (d.id != kEchoDelayId) continue;
      d.max = capacity;
      // A capacity of 200 ms lowers the default to 200, while one of 1000 ms leaves it at 350.
      d.default_value = std::min(capacity, kEchoDefaultDelayMs);
    }
  }
  return out;
}

// The pointer refers into the caller's span and lasts no longer than its storage. With duplicate
// ids the first row wins, and a missing id gives null.
const GraphParamDescriptor* find_param_descriptor(std::span<const GraphParamDescriptor> descriptors, ParamId id) {
  for (const auto& d : descriptors) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

rk::expected<GraphParamDescriptor, GraphError> physical_descriptor(const GraphParamDescriptor& descriptor,
                                                                   float sample_rate) {
  if (!rate_supported(sample_rate)) return rk::unexpected(GraphError::of(GraphErrorKind::InvalidSampleRate));
  GraphParamDescriptor d = descriptor;
  const double rate = sample_rate;
  if (const double fraction = rate_limit_fraction(d.id); fraction > 0.0) {
    // fmin takes the bound when max is NaN.
    d.max = std::fmin(d.max, fraction * rate);
  }
  // About 0.0208 ms at 48000 Hz. It is set before the range check, so a capacity shorter than one
  // sample is refused there.
  if (d.id == kEchoDelayId) d.min = 1000.0 / rate;  // one sample, in ms
  // A NaN min is refused like an empty range: nothing can be clamped into it.
  if (!std::isfinite(d.max) || !(d.min <= d.max)) {
    return rk::unexpected(GraphError::invalid(kInvalidPhysicalRange));
  }
  // Must follow the range check, because std::clamp is undefined when min is above max. At 44100
  // Hz a limit of 19845 pulls a default of 20000 down to 19845.
  d.default_value = std::clamp(d.default_value, d.min, d.max);
  return d;
}

rk::expected<PhysicalParam, GraphError> physical_param(const GraphParamDescriptor& descriptor, NodeId node, ParamId id,
                                                       double value, float sample_rate) {
  // A bad rate or range is reported before a bad value.
  auto physical = physical_descriptor(descriptor, sample_rate);
  if (!physical) return rk::unexpected(std::move(physical.error()));
  if (!std::isfinite(value)) return rk::unexpected(GraphError::invalid(kNonFinitePhysicalParam));
  PhysicalParam p;
  p.min = physical->min;
  p.max = physical->max;
  // The raw request is kept beside the resolved value, so a caller can tell whether it was
  // changed.
  p.requested = value;
  p.resolved = clamp_and_step(*physical, value);
  p.node = node;
  p.id = id;
  p.descriptor = *physical;
  p.sample_rate = sample_rate;
  return p;
}

// Applies no rate limit of its own; for limits that follow the rate, pass a row that
// physical_descriptor has returned.
std::optional<double> clamp_param_value(const GraphParamDescriptor& descriptor, double value) noexcept {
  if (!std::isfinite(value)) return std::nullopt;
  return clamp_and_step(descriptor, value);
}

}  // namespace fx_core::graph
