#pragma once
// Level normalisation of a cabinet response: the median magnitude of the
// 150 Hz - 4 kHz band becomes 1 (0 dB), unless the strongest of 257
// magnitude points would then exceed 3.5, in which case that one is set to
// 3.5. Responses with no energy (peak <= 2^-23) are left unchanged.
#include <cstdint>
#include <span>

namespace fx_core::cabinet {

void normalize_cabinet_ir(std::span<float> response, std::uint32_t sample_rate_hz);

// |H| at a * rate / 512 Hz for a = 0..256, in double precision; `out` holds
// 257 values.
void cabinet_magnitudes(std::span<const float> response, std::span<double> out);

}  // namespace fx_core::cabinet
