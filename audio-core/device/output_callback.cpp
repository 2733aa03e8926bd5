/*
 * Carries a sample format known only at run time to the templates compiled for each format. Both
 * entry points switch once per call, so the sample loops run without a format test.
 */
#include "audio-core/device/output_callback.hpp"

namespace audio_core {

namespace {

// The buffer must hold `samples` values of F, suitably aligned, because the cast checks nothing.
template <SampleFormat F>
void fill_as(void* buffer, std::size_t samples, OutputCallbackState& state) {
  fill_output_block<F>(static_cast<typename FormatTraits<F>::Sample*>(buffer), samples, state);
}

// Writes the format's own silence value, which need not be all zero bytes.
template <SampleFormat F>
void silence_as(void* buffer, std::size_t samples) {
  auto* out = static_cast<typename FormatTraits<F>::Sample*>(buffer);
  for (std::size_t i = 0; i < samples; ++i) out[i] = FormatTraits<F>::silence;
}

}  // namespace

// Reads a variable called `format` from the enclosing function. Without a default case, a value
// outside the enumerators leaves the buffer untouched.
#define RK_FORMAT_SWITCH(fn, ...)                                      \
  switch (format) {                                                    \
    case SampleFormat::I8: fn<SampleFormat::I8>(__VA_ARGS__); break;   \
    case SampleFormat::I16: fn<SampleFormat::I16>(__VA_ARGS__); break; \
    case SampleFormat::I32: fn<SampleFormat::I32>(__VA_ARGS__); break; \
    case SampleFormat::I64: fn<SampleFormat::I64>(__VA_ARGS__); break; \
    case SampleFormat::U8: fn<SampleFormat::U8>(__VA_ARGS__); break;   \
    case SampleFormat::U16: fn<SampleFormat::U16>(__VA_ARGS__); break; \
    case SampleFormat::U32: fn<SampleFormat::U32>(__VA_ARGS__); break; \
    case SampleFormat::U64: fn<SampleFormat::U64>(__VA_ARGS__); break; \
    case SampleFormat::F32: fn<SampleFormat::F32>(__VA_ARGS__); break; \
    case SampleFormat::F64: fn<SampleFormat::F64>(__VA_ARGS__); break; \
  }

void fill_output_block_any(SampleFormat format, void* buffer, std::size_t samples, OutputCallbackState& state) {
  RK_FORMAT_SWITCH(fill_as, buffer, samples, state)
}

// Needs no callback state, so it leaves the renderer cell alone.
void fill_silence(SampleFormat format, void* buffer, std::size_t samples) {
  RK_FORMAT_SWITCH(silence_as, buffer, samples)
}

#undef RK_FORMAT_SWITCH

}  // namespace audio_core
