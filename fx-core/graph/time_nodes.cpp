/*
 * Drives the echo and plate processors from flat value arrays by cutting each array into groups
 * that share a setter. Each set_params compares a group with applied_, the copy of the values last
 * handed over, calls the setter only on a difference, and then stores the whole array. The
 * constructors rely on that comparison to push every group through once.
 */
#include "fx-core/graph/time_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fx_core::graph {

namespace {

constexpr double kMaxOffsetMs = 100.0;

delay::EchoSettings echo_settings(std::span<const double> v) {
  return delay::EchoSettings{v[0], v[1], v[2], v[3], v[4], v[5] >= 0.5};
}

// True when any value in [first, last) differs from the applied copy (a NaN
// always differs).
template <std::size_t N>
bool group_changed(const std::array<double, N>& applied, std::span<const double> v, std::size_t first,
                   std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    if (!(applied[i] == v[i])) return true;
  }
  return false;
}

// Reads N values without a check, so `v` must hold at least N entries.
template <std::size_t N>
void store(std::array<double, N>& applied, std::span<const double> v) {
  std::copy_n(v.begin(), N, applied.begin());
}

}  // namespace

GraphEchoNode::GraphEchoNode(const delay::EchoLayout& layout, std::span<const double> values)
    : echo_(layout, echo_settings(values)) {
  // NaN equals nothing, so the set_params call below finds every group changed and also applies
  // the offset and wet stage, which the echo's constructor was not given.
  applied_.fill(std::numeric_limits<double>::quiet_NaN());
  set_params(values);
}

void GraphEchoNode::set_params(std::span<const double> v) {
  if (group_changed(applied_, v, 0, 6)) echo_.set_params(echo_settings(v));
  // A non-finite offset is skipped because std::clamp would let NaN through; the next finite value
  // differs from the stored one and is applied. With 48 samples per ms, 150 ms is clamped to 100
  // and becomes 4800 samples.
  if (!(applied_[6] == v[6]) && std::isfinite(v[6])) {
    echo_.set_offset_samples(std::clamp(v[6], -kMaxOffsetMs, kMaxOffsetMs) * echo_.samples_per_ms());
  }
  if (group_changed(applied_, v, 7, 10)) delay::wet_stage_set(echo_.wet_stage(), v[7], v[8], v[9]);
  store(applied_, v);
}

stereo::StereoFrame GraphEchoNode::process(float left, float right) {
  echo_.process(std::span<float>(&left, 1), std::span<float>(&right, 1));
  return {left, right};
}

void GraphEchoNode::reset(std::span<const double> values) {
  set_params(values);
  // Called even when the values are unchanged, a case in which set_params skips this group and
  // would leave the smoothers short of their targets.
  echo_.set_params_snapped(echo_settings(values));
  echo_.reset();
}

GraphPlateNode::GraphPlateNode(const reverb::PlateLayout& layout, std::span<const double> values) : plate_(layout) {
  applied_.fill(std::numeric_limits<double>::quiet_NaN());
  set_params(values);
}

void GraphPlateNode::set_params(std::span<const double> v) {
  if (group_changed(applied_, v, 0, 4)) {
    // The setters keep the previous value for a non-finite one.
    plate_.set_decay(static_cast<float>(v[0]));
    plate_.set_damping(static_cast<float>(v[1]));
    plate_.set_mix(static_cast<float>(v[2]));
    plate_.set_predelay_ms(static_cast<float>(v[3]));
  }
  if (group_changed(applied_, v, 4, 6)) plate_.set_diffusion(static_cast<float>(v[4]), static_cast<float>(v[5]));
  if (group_changed(applied_, v, 6, 9)) delay::wet_stage_set(plate_.wet_stage(), v[6], v[7], v[8]);
  store(applied_, v);
}

stereo::StereoFrame GraphPlateNode::process(float left, float right) {
  const auto [l, r] = plate_.process(left, right);
  return {l, r};
}

}  // namespace fx_core::graph
