/*
 * Converts control values between plain value, 0..1 position and text, keeping no state between
 * calls. A plain value is first clamped by param_clamp_plain, then turned into a position with a
 * ParamConversion, the set of numbers derived from the descriptor. On the way back, the header's
 * inline function answers the default and the linear taper itself and hands choices and
 * logarithmic controls to param_plain_from_shaped_position. Overloads that take a descriptor
 * derive the conversion on each call and end in the same code as those given a ready one, so both
 * agree.
 */
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/number_text.hpp"

namespace engine::domain::catalogue {
namespace {

constexpr double kSpanEpsilon = 1.1920929e-7;  // f32 epsilon

struct LogBounds {
  double lo;
  double hi;
};

// Bounds of the logarithmic taper: lo = max(min, 1e-4), hi = max(max,
// 1.0001 * lo), with hi = 1.0001 * lo also when max is not a number.
LogBounds log_bounds(const ContinuousParam& c) {
  // The logarithm needs a positive bound, so a minimum of 0 becomes 0.0001 here. hi is then kept
  // above lo because ln_hi - ln_lo is a divisor later.
  const double lo = std::max(static_cast<double>(c.min), 1e-4);
  const double floor_hi = 1.0001 * lo;
  const double max = static_cast<double>(c.max);
  const double hi = (std::isnan(max) || max < floor_hi) ? floor_hi : max;
  return {lo, hi};
}

std::size_t option_count(const ChoiceParam& c) { return c.options.size(); }

}  // namespace

float param_clamp_plain(const ParamDescriptor& param, float value) {
  // This has to come before the clamp, since std::clamp lets NaN through. Infinity also becomes
  // the default, not the nearest bound.
  if (!std::isfinite(value)) value = param.default_value;
  if (const auto* choice = param.choice()) {
    const std::size_t n = option_count(*choice);
    // With no options, n - 1 would wrap round to a huge index.
    if (n == 0) return 0.0f;
    const float index = std::round(value);
    return std::clamp(index, 0.0f, static_cast<float>(n - 1));
  }
  const auto& c = *param.continuous();
  return std::clamp(value, c.min, c.max);
}

namespace {

// The conversion's fields except the default's position, which the
// conversion itself gives.
ParamConversion conversion_of(const ParamDescriptor& param) {
  ParamConversion c;
  if (const auto* choice = param.choice()) {
    c.form = ParamConversion::Form::kChoice;
    c.options = option_count(*choice);
  } else {
    const auto& continuous = *param.continuous();
    c.min = continuous.min;
    c.max = continuous.max;
    // The limit is absolute, not relative to the bounds. The position formulas return 0 for a flat
    // control instead of dividing by almost nothing.
    c.flat = std::abs(c.max - c.min) <= kSpanEpsilon;
    if (continuous.taper == ParamTaper::kLogarithmic) {
      c.form = ParamConversion::Form::kLogarithmic;
      const auto [lo, hi] = log_bounds(continuous);
      c.log_lo = lo;
      c.ln_lo = std::log(lo);
      c.ln_hi = std::log(hi);
    }
  }
  c.default_plain = param_clamp_plain(param, param.default_value);
  return c;
}

}  // namespace

ParamConversion param_conversion(const ParamDescriptor& param) {
  ParamConversion c = conversion_of(param);
  // Using the same function as callers makes a position computed from the default match this one
  // exactly, so it converts back to precisely the default. The off-at-default tests compare with
  // ==, and a rounding error from log and exp would defeat them.
  c.default_position = param_normalized_from_clamped(c, c.default_plain);
  return c;
}

float param_normalized_from_plain(const ParamDescriptor& param, float value) {
  // default_position plays no part in this direction, so conversion_of is enough.
  return param_normalized_from_clamped(conversion_of(param), param_clamp_plain(param, value));
}

float param_normalized_from_plain(const ParamDescriptor& param, float value, const ParamConversion& conversion) {
  return param_normalized_from_clamped(conversion, param_clamp_plain(param, value));
}

float param_normalized_from_clamped(const ParamConversion& c, float plain) {
  const double v = plain;
  switch (c.form) {
    case ParamConversion::Form::kChoice:
      // One option would divide by 0, and none would wrap the count.
      if (c.options <= 1) return 0.0f;
      return static_cast<float>(v / static_cast<double>(c.options - 1));
    case ParamConversion::Form::kLogarithmic:
      if (c.flat) return 0.0f;
      // Raising v to log_lo keeps the logarithm finite for a value of 0. With bounds 20 and 20000,
      // 200 gives ln(10) / ln(1000), about 0.333.
      return static_cast<float>((std::log(std::max(v, c.log_lo)) - c.ln_lo) / (c.ln_hi - c.ln_lo));
    case ParamConversion::Form::kLinear: break;
  }
  if (c.flat) return 0.0f;
  return static_cast<float>((v - c.min) / (c.max - c.min));
}

float param_plain_from_normalized(const ParamDescriptor& param, float position) {
  return param_plain_from_normalized(param_conversion(param), position);
}

float param_plain_from_normalized(const ParamConversion& c, float position) {
  if (!std::isfinite(position)) position = 0.0f;
  return param_plain_from_position(c, std::clamp(position, 0.0f, 1.0f));
}

float param_plain_from_shaped_position(const ParamConversion& c, float position) {
  const double p = position;
  if (c.form == ParamConversion::Form::kChoice) {
    if (c.options == 0) return 0.0f;
    const double last = static_cast<double>(c.options - 1);
    // With 5 options, position 0.6 gives 2.4 and so option 2, while 0.625 gives 2.5 and so option
    // 3.
    return static_cast<float>(std::clamp(std::round(p * last), 0.0, last));
  }
  // Equal steps of position multiply the value by equal factors: halfway between 20 and 20000 is
  // about 632. The clamp removes rounding past the bounds and whatever log_bounds added above max.
  const double v = std::exp(c.ln_lo + p * (c.ln_hi - c.ln_lo));
  return static_cast<float>(std::clamp(v, c.min, c.max));
}

std::string param_value_text(const ParamDescriptor& param, float value) {
  const float v = param_clamp_plain(param, value);
  if (param.off_at_default && v == param.default_value) return "Off";
  if (const auto* choice = param.choice()) {
    const auto index = static_cast<std::size_t>(std::max(v, 0.0f));
    // An empty option list ends here: its clamped value 0 is already past the end.
    if (index >= choice->options.size()) return "\xE2\x80\x94";  // em dash
    return std::string(choice->options[index]);
  }
  const double d = v;
  const double magnitude = std::abs(d);
  switch (param.continuous()->unit) {
    case ParamUnit::kDb: return base::format_fixed(d, 1) + " dB";
    case ParamUnit::kDbfs: return base::format_fixed(d, 1) + " dBFS";
    case ParamUnit::kHz: return base::format_fixed(d, magnitude < 10.0 ? 2 : 0) + " Hz";
    case ParamUnit::kMs: {
      // 12.5 shows one decimal, but 12.03 shows as 12 and 250.5 gets no decimal because it is not
      // below 100.
      const bool fraction = magnitude < 100.0 && std::abs(d - std::round(d)) >= 0.05;
      return base::format_fixed(d, fraction ? 1 : 0) + " ms";
    }
    case ParamUnit::kSeconds: return base::format_fixed(d, 2) + " s";
    case ParamUnit::kPercent: {
      const double product = d * 100.0;
      // An f32 fraction such as 0.35 is not exact, so its product only comes close to 35. The
      // tolerance still shows it as 35%, while 0.125 shows as 12.5%.
      const bool whole = std::abs(product - std::round(product)) <= 0.001;
      return base::format_fixed(product, whole ? 0 : 1) + "%";
    }
    case ParamUnit::kRatio: return base::format_fixed(d, 1) + ":1";
    case ParamUnit::kSemitones: return base::format_fixed(d, 0) + " st";
    case ParamUnit::kOctaves: return base::format_fixed(d, 2) + " oct";
    case ParamUnit::kNone: return base::format_fixed(d, 2);
    case ParamUnit::kDegrees: return base::format_fixed(d, 0) + "\xC2\xB0";  // degree sign
  }
  return base::format_fixed(d, 2);
}

std::optional<float> param_parse_text(const ParamDescriptor& param, std::string_view text) {
  text = base::trim_ascii(text);
  // Tested before labels and numbers, so it works for choices as well as continuous controls.
  if (param.off_at_default && base::equals_ignoring_ascii_case(text, "off")) {
    return param_clamp_plain(param, param.default_value);
  }
  if (const auto* choice = param.choice()) {
    for (std::size_t i = 0; i < choice->options.size(); ++i) {
      if (base::equals_ignoring_ascii_case(text, choice->options[i])) {
        return static_cast<float>(i);
      }
    }
    return std::nullopt;
  }
  auto number = base::parse_leading_number(text);
  if (!number) return std::nullopt;
  const auto& c = *param.continuous();
  // The bounds are fractions, so this comes before the limit: 35 becomes 0.35.
  if (c.unit == ParamUnit::kPercent) *number /= 100.0;
  // Limit in double first, so a number beyond the f32 range clamps to a bound
  // instead of overflowing to infinity (which would read as the default).
  const double limited = std::clamp(*number, static_cast<double>(c.min), static_cast<double>(c.max));
  return param_clamp_plain(param, static_cast<float>(limited));
}

float module_control_value(std::span<const float, kModuleValueSlots> values, const ModuleDescriptor& module,
                           std::string_view key) {
  const auto index = module_param_index(module, key);
  // module_slot_value indexes without a check, so the slot is tested here first.
  if (!index || *index >= kModuleValueSlots) return 0.0f;
  return module_slot_value(values, module, *index);
}

}  // namespace engine::domain::catalogue
