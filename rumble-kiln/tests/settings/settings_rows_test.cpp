#include "rumble-kiln/views/panels/settings/settings_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rumble_kiln::views::panels::settings {
namespace {

TEST(DeviceRows, OptionsAndTheSelectedIndex) {
  const std::vector<std::string> names{"USB Bass In", "Built-in", "USB Bass In"};
  const auto options = build_device_options(names, "System default input", "Follow the OS");
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0].label, "System default input");
  EXPECT_EQ(options[0].detail, "Follow the OS");
  EXPECT_EQ(options[2].label, "Built-in");
  EXPECT_FALSE(options[2].detail.has_value());
  EXPECT_EQ(build_device_options({}, "System default output", "Follow the OS").size(), 1u);

  struct Case {
    std::optional<std::string> requested;
    std::vector<std::string> names;
    std::size_t index;
  };
  const std::vector<Case> cases = {
      {std::nullopt, names, 0},     {"USB Bass In", names, 1},  // the first of two equal names
      {"Built-in", names, 2},       {"built-in", names, 0},     // byte for byte
      {"Gone Interface", names, 0},                             // an unlisted device shows the system default
      {"USB Bass In", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(selected_device_index(c.requested, c.names), c.index);

  EXPECT_EQ(device_choice(0, names), std::nullopt);
  EXPECT_EQ(device_choice(2, names), "Built-in");
  EXPECT_EQ(device_choice(9, names), std::nullopt);
}

TEST(RateAndBuffer, SegmentsLabelsAndTheLatencyHint) {
  EXPECT_EQ(sample_rate_index(44100), 0u);
  EXPECT_EQ(sample_rate_index(192000), 4u);
  EXPECT_EQ(sample_rate_index(22050), 1u);  // a stored rate off the list shows 48000
  EXPECT_EQ(buffer_size_index(1024), 4u);
  EXPECT_EQ(buffer_size_index(300), 2u);
  EXPECT_EQ(sample_rate_labels(CatalogLanguage::kEn),
            (std::vector<std::string>{"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz", "192000 Hz"}));
  EXPECT_EQ(buffer_size_labels(), (std::vector<std::string>{"64", "128", "256", "512", "1024"}));

  // The live path's latency: two buffers of output and the capture backlog
  // of one output and one capture period.
  EXPECT_EQ(buffer_latency_hint(CatalogLanguage::kEn, 48000, 256), "21.3 ms at 48000 Hz.");
  EXPECT_EQ(buffer_latency_hint(CatalogLanguage::kEn, 44100, 1024), "92.9 ms at 44100 Hz.");
  // Off-list requests are computed as they are.
  EXPECT_EQ(buffer_latency_hint(CatalogLanguage::kEn, 22050, 300), "54.4 ms at 22050 Hz.");
  // A 0 Hz request divides by zero here; only the running chip reads 0 as 1.
  EXPECT_EQ(buffer_latency_hint(CatalogLanguage::kEn, 0, 256), "inf ms at 0 Hz.");
  const std::string german = buffer_latency_hint(CatalogLanguage::kDe, 48000, 256);
  EXPECT_NE(german.find("21,3"), std::string::npos) << german;
  EXPECT_EQ(german.find("21.3"), std::string::npos) << german;
  // Russian: a decimal comma and its own word for hertz; milliseconds keep "ms".
  EXPECT_EQ(buffer_latency_hint(CatalogLanguage::kRu, 48000, 256), "21,3 ms при 48000 Гц.");
}

TEST(RunningAudioChip, AbsentApplyingThenTheRunningSession) {
  application::AudioSettings requested;
  requested.sample_rate = 48000;
  requested.buffer_frames = 256;
  EXPECT_EQ(running_audio_text(CatalogLanguage::kEn, requested, std::nullopt), std::nullopt);

  application::AppliedAudio running{"D", requested, 48000, 256};
  EXPECT_EQ(running_audio_text(CatalogLanguage::kEn, requested, running),
            "D \u00b7 48000 Hz \u00b7 256 frames (5.3 ms)");
  EXPECT_EQ(running_audio_text(CatalogLanguage::kEn, requested, application::AppliedAudio{"D", requested, 0, 256}),
            "D \u00b7 0 Hz \u00b7 256 frames (256000.0 ms)");

  struct Change {
    const char* what;
    void (*apply)(application::AudioSettings&);
  };
  const std::vector<Change> changes = {
      {"rate", [](application::AudioSettings& s) { s.sample_rate = 44100; }},
      {"frames", [](application::AudioSettings& s) { s.buffer_frames = 512; }},
      {"input named", [](application::AudioSettings& s) { s.input_device = "USB"; }},
      {"output named", [](application::AudioSettings& s) { s.output_device = "USB"; }},
  };
  for (const Change& c : changes) {
    application::AudioSettings r = requested;
    c.apply(r);
    EXPECT_EQ(running_audio_text(CatalogLanguage::kEn, r, running), "Applying device settings\u2026") << c.what;
  }
  // A session at rate 0 divides by one.
  application::AppliedAudio odd{"D", requested, 0, 256};
  EXPECT_NE(running_audio_text(CatalogLanguage::kEn, requested, odd)->find("256000.0 ms"), std::string::npos);
}

TEST(AppearanceRows, SegmentsAndTheWordTheyProduce) {
  const state::PackedAppearance dark_amber = state::pack_appearance(1, 1, 2, 2);
  EXPECT_EQ(theme_index(dark_amber), 2u);
  EXPECT_EQ(accent_index(dark_amber), 2u);
  EXPECT_EQ(theme_index(state::pack_appearance(0, 0, 7, 0)), 0u);
  EXPECT_EQ(accent_index(state::pack_appearance(0, 0, 0, 0)), 1u);  // Blue stands second
  EXPECT_EQ(accent_index(state::pack_appearance(0, 0, 0, 9)), 0u);

  // Graphite in Dark: mode byte 2, accent byte 3, the rest carried over.
  const state::PackedAppearance graphite = appearance_with(dark_amber, theme_index(dark_amber), 3);
  EXPECT_EQ(graphite, state::pack_appearance(1, 1, 2, 3));
  EXPECT_EQ(appearance_with(dark_amber, 1, 0), state::pack_appearance(1, 1, 1, 1));  // Light, Teal
  EXPECT_EQ(appearance_with(dark_amber, theme_index(dark_amber), accent_index(dark_amber)), dark_amber);
}

}  // namespace
}  // namespace rumble_kiln::views::panels::settings
