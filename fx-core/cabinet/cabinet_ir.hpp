#pragma once
// Synthesised bass-cabinet impulse responses, one per voicing: a unit
// impulse plus early reflections, shaped by a fixed chain of biquad
// sections and level-normalised. Rendering allocates: off the audio thread.
#include <cstdint>
#include <vector>

namespace fx_core::cabinet {

// In the order of the cab module's "voicing" options.
enum class CabinetVoicing : std::uint8_t {
  kFifteen = 0,
  kStudioDi = 1,
  kVintage4x10 = 2,
  kDark2x12 = 3,
  kBright1x12 = 4,
};
inline constexpr int kCabinetVoicingCount = 5;

struct CabinetResponseSet {
  std::vector<std::vector<float>> responses;
  std::uint32_t sample_rate_hz = 8000;  // at least 8000
};

// Renders the voicing's response at max(sample_rate_hz, 8000); the set
// holds exactly one response.
CabinetResponseSet build_cabinet_ir(CabinetVoicing voicing, std::uint32_t sample_rate_hz);

}  // namespace fx_core::cabinet
