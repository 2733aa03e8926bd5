#pragma once
// Levels in dB and linear gains: gain = 10^(dB / 20), dB = 20 log10(gain).
// One copy of each conversion, in single and double precision, so that every
// library (processors, filter design, meters) rounds the same way. Real-time
// safe; no clamping: a gain of 0 gives -inf dB, a negative or NaN gain NaN.
#include <cmath>

namespace rk {

inline float db_to_gain_f32(float db) { return std::pow(10.0f, db / 20.0f); }
inline double db_to_gain_f64(double db) { return std::pow(10.0, db / 20.0); }

inline float gain_to_db_f32(float gain) { return 20.0f * std::log10(gain); }
inline double gain_to_db_f64(double gain) { return 20.0 * std::log10(gain); }

}  // namespace rk
