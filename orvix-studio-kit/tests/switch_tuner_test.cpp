#include <gtest/gtest.h>

#include "orvix-studio-kit/components/stomp_switch.hpp"
#include "orvix-studio-kit/components/tuner_button.hpp"

namespace orvix_studio_kit::components {
namespace {

TEST(StompSwitch, LedSizeSheenAndGlow) {
  const Rect key{{0, 0}, {20, 10}};
  const Rect led = stomp_led_rect(key, 16.0f, 4.4f);
  EXPECT_EQ(led.width(), 12.0f);
  EXPECT_EQ(led.height(), 4.0f);
  EXPECT_EQ(led.centre(), key.centre());
  const Rect tiny = stomp_led_rect({{0, 0}, {10, 7}}, 16.0f, 4.4f);
  EXPECT_EQ(tiny.width(), 4.0f);
  EXPECT_EQ(tiny.height(), 2.0f);
  const Rect full = stomp_led_rect({{0, 0}, {34, 22}}, 16.0f, 4.4f);
  EXPECT_EQ(full.width(), 16.0f);
  EXPECT_FLOAT_EQ(full.height(), 4.4f);

  EXPECT_FALSE(stomp_has_sheen(20.0f, 12));
  EXPECT_TRUE(stomp_has_sheen(34.0f, 5));
  EXPECT_FALSE(stomp_has_sheen(10.0f, 0));  // radius read as at least 5

  EXPECT_FLOAT_EQ(stomp_led_glow(1.0f, false), 0.26f);
  EXPECT_FLOAT_EQ(stomp_led_glow(1.0f, true), 0.58f);
  EXPECT_FLOAT_EQ(stomp_led_glow(2.0f, true), 0.68f);
}

TEST(TunerReading, TextAndStatus) {
  struct Case {
    std::optional<std::string> note;
    bool has_cents;
    float cents;
    std::uint8_t tone;
    const char* text;
    TunerStatus status;
  };
  const Case cases[] = {
      {std::nullopt, true, 2.4f, 2, "Tuner \u00b7 --", TunerStatus::none},
      {"A", true, 2.4f, 2, "Tuner \u00b7 A +2\u00a2", TunerStatus::in_tune},
      {"A", true, 3.6f, 2, "Tuner \u00b7 A +4\u00a2", TunerStatus::out_of_tune},
      {"A", true, -0.4f, 2, "Tuner \u00b7 A +0\u00a2", TunerStatus::in_tune},
      {"E1", true, -12.6f, 2, "Tuner \u00b7 E1 -13\u00a2", TunerStatus::out_of_tune},
      {"E1", false, 0.0f, 2, "Tuner \u00b7 E1", TunerStatus::out_of_tune},
      {"E1", false, 0.0f, 1, "Tuner \u00b7 E1", TunerStatus::in_tune},
      {"A", true, 0.0f, 0, "Tuner \u00b7 A +0\u00a2", TunerStatus::out_of_tune},
  };
  for (const Case& c : cases) {
    TunerReadingInput in;
    in.label = "Tuner";
    in.note = c.note;
    in.has_cents = c.has_cents;
    in.cents = c.cents;
    in.tone = c.tone;
    in.tolerance = 3.0f;
    const TunerReading r = tuner_reading(in);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
  }
  TunerReadingInput detail;
  detail.label = "Tuner";
  detail.note = "A";
  detail.detail = "low";
  EXPECT_EQ(tuner_reading(detail).text, "Tuner \u00b7 A \u00b7 low");
}

}  // namespace
}  // namespace orvix_studio_kit::components
