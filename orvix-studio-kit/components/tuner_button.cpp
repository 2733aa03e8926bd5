#include "orvix-studio-kit/components/tuner_button.hpp"

#include <cmath>
#include <cstdio>

namespace orvix_studio_kit::components {
namespace {

constexpr const char* kJoin = " \u00b7 ";
constexpr const char* kCentSign = "\u00a2";

}  // namespace

TunerReading tuner_reading(const TunerReadingInput& in) {
  TunerReading r;
  std::string reading;
  if (!in.note) {
    reading = "--";
  } else if (in.detail) {
    reading = *in.note + kJoin + *in.detail;
  } else if (in.has_cents && std::isfinite(in.cents)) {
    // A reading that rounds to zero prints "+0", never "-0".
    long whole = std::lround(in.cents);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%+ld", whole);
    reading = *in.note + " " + digits + kCentSign;
  } else {
    reading = *in.note;
  }
  if (in.note) {
    const bool in_tune =
        in.tone == 1 || (in.tone == 2 && in.has_cents && std::abs(in.cents) <= in.tolerance);
    r.status = in_tune ? TunerStatus::in_tune : TunerStatus::out_of_tune;
  }
  r.text = in.label + kJoin + reading;
  return r;
}

}  // namespace orvix_studio_kit::components
