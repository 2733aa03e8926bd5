#pragma once
// Device sample formats and the conversion of a clamped float sample into
// each of them. Conversions are pure and real-time safe.
#include <cmath>
#include <cstdint>
#include <limits>

namespace audio_core {

enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

inline constexpr SampleFormat kAllSampleFormats[] = {
    SampleFormat::I8,  SampleFormat::I16, SampleFormat::I32, SampleFormat::I64, SampleFormat::U8,
    SampleFormat::U16, SampleFormat::U32, SampleFormat::U64, SampleFormat::F32, SampleFormat::F64};

// Bytes per sample of each format.
constexpr std::size_t sample_bytes(SampleFormat f) {
  switch (f) {
    case SampleFormat::I8:
    case SampleFormat::U8: return 1;
    case SampleFormat::I16:
    case SampleFormat::U16: return 2;
    case SampleFormat::I32:
    case SampleFormat::U32:
    case SampleFormat::F32: return 4;
    case SampleFormat::I64:
    case SampleFormat::U64:
    case SampleFormat::F64: return 8;
  }
  return 0;
}

const char* sample_format_name(SampleFormat f);

namespace detail {

// x * 2^(bits-1), saturated to the signed range, truncated toward zero.
template <typename Int>
constexpr Int scale_signed(double x) {
  constexpr double scale = -static_cast<double>(std::numeric_limits<Int>::min());
  const double v = x * scale;
  if (v >= scale) return std::numeric_limits<Int>::max();
  if (v <= -scale) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);  // truncates toward zero
}

}  // namespace detail

// Sample type and conversion per format. `x` is finite and in [-1, 1].
template <SampleFormat F>
struct FormatTraits;

#define RK_SIGNED_FORMAT(F, T)                                                      \
  template <>                                                                       \
  struct FormatTraits<SampleFormat::F> {                                            \
    using Sample = T;                                                               \
    static constexpr Sample silence = 0;                                            \
    static constexpr Sample convert(float x) { return detail::scale_signed<T>(x); } \
  };
#define RK_UNSIGNED_FORMAT(F, T, S)                                                \
  template <>                                                                      \
  struct FormatTraits<SampleFormat::F> {                                           \
    using Sample = T;                                                              \
    static constexpr Sample silence = static_cast<T>(T{1} << (sizeof(T) * 8 - 1)); \
    static constexpr Sample convert(float x) {                                     \
      return static_cast<T>(static_cast<T>(detail::scale_signed<S>(x)) + silence); \
    }                                                                              \
  };
RK_SIGNED_FORMAT(I8, std::int8_t)
RK_SIGNED_FORMAT(I16, std::int16_t)
RK_SIGNED_FORMAT(I32, std::int32_t)
RK_SIGNED_FORMAT(I64, std::int64_t)
RK_UNSIGNED_FORMAT(U8, std::uint8_t, std::int8_t)
RK_UNSIGNED_FORMAT(U16, std::uint16_t, std::int16_t)
RK_UNSIGNED_FORMAT(U32, std::uint32_t, std::int32_t)
RK_UNSIGNED_FORMAT(U64, std::uint64_t, std::int64_t)
#undef RK_SIGNED_FORMAT
#undef RK_UNSIGNED_FORMAT

template <>
struct FormatTraits<SampleFormat::F32> {
  using Sample = float;
  static constexpr Sample silence = 0.0f;
  static constexpr Sample convert(float x) { return x; }
};
template <>
struct FormatTraits<SampleFormat::F64> {
  using Sample = double;
  static constexpr Sample silence = 0.0;
  static constexpr Sample convert(float x) { return static_cast<double>(x); }
};

// Non-finite becomes 0, then the value is clamped to [-1, 1].
inline float sanitize_output_sample(float x) {
  if (!std::isfinite(x)) return 0.0f;
  return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

}  // namespace audio_core
