#pragma once
// Note divisions of the beat-synced effect kinds: a row's length in beats of
// the tempo. Row 0 ("Free time") has 0 beats: the effect runs on its own
// time. Constant data, usable on any thread.
#include <array>
#include <string_view>

namespace fx_core::studio {

struct TimingDivision {
  std::string_view name;
  double beats;
};

inline constexpr std::array<TimingDivision, 8> kTimingDivisions{{
    {"Free time", 0.0},
    {"1/4", 1.0},
    {"1/8D", 0.75},
    {"1/4T", 2.0 / 3.0},
    {"1/8", 0.5},
    {"1/16D", 0.375},
    {"1/8T", 1.0 / 3.0},
    {"1/16", 0.25},
}};

}  // namespace fx_core::studio
