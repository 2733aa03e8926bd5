/*
 * Reads one peak guard setting by control number, of which the low two bits count: 7 reads
 * adaptive_percent.
 */
#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"

namespace engine::domain::parameter {

float guard_get_control(const GuardSettings& s, std::uint8_t control) {
  switch (control & 3) {
    case 0: return s.ceiling_db;
    case 1: return s.release_ms;
    case 2: return s.hold_ms;
    default: return s.adaptive_percent;
  }
}

}  // namespace engine::domain::parameter
