// The child window's pure rules: which visuals it accepts, how frames are
// cut into PutImage bands, and which configure events may set the size.
#include <gtest/gtest.h>

#include "orvix-kit/child/frame.hpp"

namespace orvix_kit::child {
namespace {

constexpr std::uint8_t kTrueColor = 4;
constexpr std::uint8_t kPseudoColor = 3;

TEST(VisualLayout, accepts_only_eight_bit_true_colour_channels_in_32_bit_pixels) {
  struct Row {
    const char* name;
    // Read by position, the facts run from depth and visual class through bits per pixel (third)
    // and byte order (fifth, 1 for MSB first) to the red, green and blue masks.
    VisualFacts facts;
    bool accepted;
    bool alpha;
    // Where the eight bits left over by the colour masks start. At depth 32, masks 0xFF0000,
    // 0xFF00 and 0xFF leave 0xFF000000, hence 24; masks 0xFF00000, 0xFF000 and 0xFF0 leave
    // 0xF000000F, which is split in two, so no alpha is reported and the shift is 0.
    std::uint32_t alpha_shift;
    // True in the rows where the frame's words already match the server's, with BGRX masks and the
    // least significant byte first; swapped channels or byte order need convert().
    bool direct;
  };
  const Row rows[] = {
      {"depth 24 BGRX", {24, kTrueColor, 32, 32, 0, 0xFF0000, 0xFF00, 0xFF}, true, false, 0, true},
      {"depth 32 alpha on top", {32, kTrueColor, 32, 32, 0, 0xFF0000, 0xFF00, 0xFF}, true, true, 24, true},
      {"depth 32 alpha at the bottom", {32, kTrueColor, 32, 32, 0, 0xFF000000, 0xFF0000, 0xFF00}, true, true, 0, false},
      {"depth 32 leftover not eight adjacent bits",
       {32, kTrueColor, 32, 32, 0, 0xFF00000, 0xFF000, 0xFF0},
       true,
       false,
       0,
       false},
      {"depth 24 RGB swapped", {24, kTrueColor, 32, 32, 0, 0xFF, 0xFF00, 0xFF0000}, true, false, 0, false},
      {"depth 24 MSB-first server", {24, kTrueColor, 32, 32, 1, 0xFF0000, 0xFF00, 0xFF}, true, false, 0, false},
      {"16-bit visual", {16, kTrueColor, 16, 32, 0, 0xF800, 0x7E0, 0x1F}, false, false, 0, false},
      {"paletted visual", {24, kPseudoColor, 32, 32, 0, 0, 0, 0}, false, false, 0, false},
      {"ten-bit channels", {32, kTrueColor, 32, 32, 0, 0x3FF00000, 0xFFC00, 0x3FF}, false, false, 0, false},
      {"six-bit channel", {24, kTrueColor, 32, 32, 0, 0xFC0000, 0xFF00, 0xFF}, false, false, 0, false},
      {"overlapping masks", {32, kTrueColor, 32, 32, 0, 0xFF0000, 0xFF8000, 0xFF}, false, false, 0, false},
      {"24 bits per pixel format", {24, kTrueColor, 24, 32, 0, 0xFF0000, 0xFF00, 0xFF}, false, false, 0, false},
  };
  for (const auto& row : rows) {
    auto layout = visual_layout_from(row.facts);
    ASSERT_EQ(layout.has_value(), row.accepted) << row.name;
    if (!layout) {
      EXPECT_EQ(layout.error().kind, ChildWindowErrorKind::unsupported) << row.name;
      continue;
    }
    EXPECT_EQ(layout->alpha_present, row.alpha) << row.name;
    EXPECT_EQ(layout->alpha_shift, row.alpha_shift) << row.name;
    EXPECT_EQ(layout->direct(), row.direct) << row.name;
  }
}

TEST(VisualLayout, converts_bgra_words_to_the_server_layout) {
  const std::uint32_t pixel = 0x80402010;  // alpha 80, red 40, green 20, blue 10
  struct Row {
    VisualFacts facts;
    // Each eight-bit channel moves to its mask: in the second row red 0x40 << 20, green 0x20 << 12
    // and blue 0x10 << 4 give 0x04020100, and alpha has no place. The last row takes the BGRX word
    // 0x00402010 and reverses its bytes to 0x10204000.
    std::uint32_t expected;
  };
  const Row rows[] = {
      {{32, kTrueColor, 32, 32, 0, 0xFF000000, 0xFF0000, 0xFF00}, 0x40201080},
      {{32, kTrueColor, 32, 32, 0, 0xFF00000, 0xFF000, 0xFF0}, 0x04020100},
      {{24, kTrueColor, 32, 32, 0, 0xFF, 0xFF00, 0xFF0000}, 0x00102040},
      {{24, kTrueColor, 32, 32, 1, 0xFF0000, 0xFF00, 0xFF}, 0x10204000},
  };
  for (const auto& row : rows) {
    auto layout = visual_layout_from(row.facts);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->convert(pixel), row.expected);
  }
}

TEST(BandPlan, cuts_frames_from_the_server_limit_capped_at_one_mebibyte) {
  struct Row {
    std::uint64_t max_request_bytes;
    std::uint32_t width, height;
    std::uint32_t columns, rows;
    // Pieces across times bands down: 262,140 bytes for a width of 800 leave (262140 - 28) / 3200
    // = 81 whole rows, and 600 rows then take 8 bands. A row too long for one request is cut
    // instead, 25 pixels in tens making 3.
    std::uint64_t requests;
  };
  // The cap of 1 MiB counts pixel bytes alone: 64 rows of 4096 pixels at 4 bytes are exactly
  // 1,048,576.
  const Row rows[] = {
      {16u << 20, 4096, 4096, 4096, 64, 64},  // 1 MiB bands of 64 full rows
      {262'140, 800, 600, 800, 81, 8},        // the classic 256 KiB limit
      {32, 100, 2, 1, 1, 200},                // one pixel per request
      {28 + 4 * 10, 25, 1, 10, 1, 3},         // a row in pieces of ten
      {16u << 20, 1, 1, 1, 1, 1},
  };
  for (const auto& row : rows) {
    auto plan = plan_bands(row.max_request_bytes, row.width, row.height);
    ASSERT_TRUE(plan.has_value()) << row.max_request_bytes;
    EXPECT_EQ(plan->columns, row.columns) << row.max_request_bytes;
    EXPECT_EQ(plan->rows, row.rows) << row.max_request_bytes;
    EXPECT_EQ(plan->requests, row.requests) << row.max_request_bytes;
  }
  // A request spends 28 bytes before its pixels, so 31 leaves three, short of one four-byte pixel,
  // while the 32 above just fits one.
  for (std::uint64_t tiny : {0u, 28u, 31u}) {
    auto plan = plan_bands(tiny, 10, 10);
    ASSERT_FALSE(plan.has_value()) << tiny;
    EXPECT_EQ(plan.error().kind, ChildWindowErrorKind::unsupported);
  }
}

TEST(ConfigureRule, ignores_events_older_than_the_last_resize_and_all_while_zero_sized) {
  struct Row {
    std::uint32_t event_sequence;
    std::uint64_t last_resize;
    bool zero_size;
    bool applies;
  };
  // Order is judged by the distance modulo 2^32: 3 minus 0xFFFFFFF0 is 19, so that event is newer,
  // and the reverse pair is 19 behind. An equal number still applies.
  const Row rows[] = {
      {5, 0, false, true},           {9, 10, false, false},        {10, 10, false, true},
      {11, 10, false, true},         {3, 0xFFFFFFF0, false, true},  // the counter wrapped after the resize
      {0xFFFFFFF0, 3, false, false}, {20, 10, true, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(configure_event_applies(row.event_sequence, row.last_resize, row.zero_size), row.applies)
        << row.event_sequence << " after " << row.last_resize;
  }
}

TEST(X11ChildWindowCreate, refuses_a_zero_parent_and_oversized_windows_before_connecting) {
  struct Row {
    std::uint32_t parent, width, height;
    ChildWindowErrorKind kind;
  };
  // No window with id 1 is set up here, so these kinds have to come from checks on the arguments.
  // In the last row both sides stay under 8193, but 8192 × 2049 is 16,785,408 pixels, just over
  // 2^24.
  const Row rows[] = {
      {0, 100, 100, ChildWindowErrorKind::invalid_parent},
      {1, 8193, 10, ChildWindowErrorKind::invalid_size},
      {1, 10, 8193, ChildWindowErrorKind::invalid_size},
      {1, 8192, 2049, ChildWindowErrorKind::invalid_size},
  };
  for (const auto& row : rows) {
    auto window = create_child_window(row.parent, row.width, row.height);
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().kind, row.kind);
  }
}

}  // namespace
}  // namespace orvix_kit::child
