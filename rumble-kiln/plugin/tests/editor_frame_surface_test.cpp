// The frame surface driven by an in-process fake host.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "rumble-kiln/plugin/editor/frame_surface.hpp"

namespace rumble_kiln::shell::editor::embedded {
namespace {

namespace runtime = orvix_kit::runtime;
using runtime::CursorIcon;
using runtime::Key;

// A host that queues events and records what the editor hands it.
struct FakeHost {
  // Events leave from the front as read_events copies them out, so what one pump has no room for
  // waits here for the next.
  std::deque<FrameSurfaceEvent> queue;
  // When set, read_events claims this many events whatever it wrote.
  std::optional<std::uint32_t> claimed;
  // One entry per read_events call, so the length of this vector also counts the calls.
  std::vector<std::uint32_t> capacities;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> presents;
  std::vector<std::uint32_t> first_pixels;
  std::vector<std::uint32_t> cursors;
  std::vector<std::uint32_t> waits;

  // The lambdas capture nothing and so convert to plain function pointers; they find their host
  // through user_data. The descriptor therefore points at this object, which must neither move nor
  // die before a SurfaceState made from it.
  FrameSurface descriptor() {
    FrameSurface surface{};
    surface.version = 1;
    surface.size = sizeof(FrameSurface);
    surface.user_data = this;
    surface.present = [](void* self, const std::uint32_t* pixels, std::uint32_t w, std::uint32_t h) {
      auto& host = *static_cast<FakeHost*>(self);
      host.presents.emplace_back(w, h);
      // Reads one pixel without a check, so a call for an empty frame would read past the buffer.
      host.first_pixels.push_back(pixels[0]);
    };
    surface.read_events = [](void* self, void* out, std::uint32_t capacity) -> std::uint32_t {
      auto& host = *static_cast<FakeHost*>(self);
      host.capacities.push_back(capacity);
      auto* events = static_cast<FrameSurfaceEvent*>(out);
      std::uint32_t written = 0;
      while (written < capacity && !host.queue.empty()) {
        events[written++] = host.queue.front();
        host.queue.pop_front();
      }
      // An override changes the returned count and nothing else: the records past the real ones
      // stay as the caller prepared them.
      return host.claimed.value_or(written);
    };
    // Records the timeout and returns at once, so no test really sleeps.
    surface.wait_events = [](void* self, std::uint32_t ms) -> std::uint8_t {
      static_cast<FakeHost*>(self)->waits.push_back(ms);
      return 1;
    };
    surface.set_cursor = [](void* self, std::uint32_t code) { static_cast<FakeHost*>(self)->cursors.push_back(code); };
    return surface;
  }
};

// Flattens the translated events into one line, separated by spaces, so that a whole sequence
// compares as a single string. No events give an empty string. An event type without a branch here
// would add at most a separator.
std::string describe(const runtime::FrameInput& input) {
  std::string out;
  auto mods = [](const runtime::Modifiers& m) {
    std::string s;
    if (m.shift) s += "[shift]";
    if (m.ctrl) s += "[ctrl]";
    if (m.alt) s += "[alt]";
    if (m.command) s += "[cmd]";
    return s;
  };
  for (const auto& event : input.events) {
    if (!out.empty()) out += ' ';
    if (const auto* key = std::get_if<runtime::KeyEvent>(&event)) {
      out += (key->pressed ? "+" : "-") + std::string(runtime::key_name(key->key)) + mods(key->modifiers);
    } else if (const auto* text = std::get_if<runtime::TextEvent>(&event)) {
      // The size is in bytes, which shows the UTF-8 length next to the text: "text:a:1" for one
      // letter, 4 for an emoji.
      out += "text:" + text->text + ":" + std::to_string(text->text.size());
    } else if (const auto* moved = std::get_if<runtime::PointerMovedEvent>(&event)) {
      // The casts cut off fractions, so a difference of less than one unit may not show up in the
      // text.
      out += "move@" + std::to_string(static_cast<int>(moved->pos.x)) + "," +
             std::to_string(static_cast<int>(moved->pos.y));
    } else if (const auto* button = std::get_if<runtime::PointerButtonEvent>(&event)) {
      // Indexed by the numeric value of the button, so the names must stay in the order of that
      // enum.
      static constexpr const char* kNames[] = {"primary", "secondary", "middle", "extra1", "extra2"};
      out += (button->pressed ? "+" : "-") + std::string(kNames[static_cast<int>(button->button)]) +
             mods(button->modifiers);
    } else if (std::holds_alternative<runtime::PointerGoneEvent>(event)) {
      out += "gone";
    } else if (const auto* wheel = std::get_if<runtime::WheelEvent>(&event)) {
      out += "wheel " + std::to_string(static_cast<int>(wheel->delta.x)) + "," +
             std::to_string(static_cast<int>(wheel->delta.y)) +
             (wheel->unit == runtime::WheelUnit::points ? "pt" : "lines");
    }
  }
  return out;
}

// The arguments follow the field order of the record. What x and y carry depends on the kind: a
// position for pointer events, the scroll distance for kind 5 and a level in x for kind 10.
FrameSurfaceEvent ev(std::uint32_t kind, std::uint32_t value = 0, std::uint32_t modifiers = 0, std::uint32_t key = 0,
                     float x = 0, float y = 0) {
  return {kind, value, modifiers, key, x, y};
}

TEST(FrameSurfaceValidation, refuses_wrong_versions_small_sizes_and_missing_callbacks) {
  FakeHost host;
  EXPECT_TRUE(plugin::view::validate_frame_surface(nullptr) == std::nullopt);
  FrameSurface good = host.descriptor();
  EXPECT_TRUE(plugin::view::validate_frame_surface(&good).has_value());
  // Every bad copy differs from the accepted descriptor in a single field, so its refusal can only
  // come from that field.
  FrameSurface version2 = good;
  version2.version = 2;
  FrameSurface size40 = good;
  size40.size = 40;
  FrameSurface no_cursor = good;
  no_cursor.set_cursor = nullptr;
  for (const FrameSurface* bad : {&version2, &size40, &no_cursor}) {
    EXPECT_FALSE(plugin::view::validate_frame_surface(bad).has_value());
  }
}

TEST(FrameSurfacePump, translates_host_events) {
  struct Case {
    const char* name;
    std::vector<FrameSurfaceEvent> events;
    const char* expected;
    runtime::Modifiers modifiers;
  };
  // These flags are filled by position: ctrl is second, shift third and command fifth. Reordering
  // the fields of Modifiers would still compile but change what the cases expect.
  const runtime::Modifiers shift{false, false, true, false, false};
  const runtime::Modifiers command{false, false, false, false, true};
  // Kinds 1 to 8 are move, press, release, leave, wheel, key down, key up and text. The modifier
  // bits used here are 1 for shift, 2 for ctrl and 8 for command. Text events carry a code point
  // in the key field, so 0xD800 (a surrogate) and 0x110000 (past the last code point) yield
  // nothing. A press at 10,20 adds no move of its own.
  const std::vector<Case> cases = {
      {"move, press, release, leave",
       {ev(1, 0, 0, 0, 10, 20), ev(2, 1, 0, 0, 10, 20), ev(3, 2), ev(4)},
       "move@10,20 +secondary -middle gone",
       {}},
      {"button 3 changes the modifiers and clicks nothing", {ev(2, 3, 1)}, "", shift},
      {"key index 0 and 36 give nothing", {ev(6, 0, 0, 0), ev(6, 0, 0, 36), ev(7, 0, 0, 36)}, "", {}},
      {"index 31 with bit 3 is C with command", {ev(6, 0, 8, 31)}, "+C[cmd]", command},
      {"ctrl never implies command",
       {ev(6, 0, 2, 1), ev(7, 0, 2, 35)},
       "+ArrowDown[ctrl] -Z[ctrl]",
       {false, true, false, false, false}},
      {"surrogates are dropped, an emoji is four bytes",
       {ev(8, 0, 0, 0xD800), ev(8, 0, 0, 0x110000), ev(8, 0, 0, 0x1F600)},
       "text:\xF0\x9F\x98\x80:4",
       {}},
      {"one- to three-byte texts",
       {ev(8, 0, 0, 'a'), ev(8, 0, 0, 0xE9), ev(8, 0, 0, 0x4E2D)},
       "text:a:1 text:\xC3\xA9:2 text:\xE4\xB8\xAD:3",
       {}},
      {"wheel in points", {ev(5, 0, 0, 0, 0, 40)}, "wheel 0,40pt", {}},
      {"unknown kinds still set modifiers", {ev(9, 0, 1), ev(99, 0, 1)}, "", shift},
  };
  for (const auto& c : cases) {
    // A fresh host and state per case, since modifiers outlive a pump and would leak into the next
    // case.
    FakeHost host;
    SurfaceState state = make_surface_state(host.descriptor());
    host.queue.assign(c.events.begin(), c.events.end());
    const auto input = pump_frame_surface_events(state);
    EXPECT_EQ(describe(input), c.expected) << c.name;
    // Checked apart from the text because some events change the modifiers without producing an
    // event: button 3 with bit 1 gives an empty string but leaves shift set.
    EXPECT_EQ(input.modifiers, c.modifiers) << c.name;
    // The braces make a vector holding the one value 64, so this demands exactly one read per
    // pump, with room for 64 records.
    EXPECT_EQ(host.capacities, std::vector<std::uint32_t>{64}) << c.name;
  }
}

TEST(FrameSurfacePump, keeps_host_dark_mode_and_language_until_taken) {
  struct Case {
    std::vector<FrameSurfaceEvent> events;
    std::optional<bool> dark;
    std::optional<std::uint32_t> language;
  };
  // For kind 10, a value of 1 or a level above one half means dark: 0.75 does, exactly 0.5 does
  // not. For kind 12, language 9 is kept as it is while 10 falls back to 0.
  const Case cases[] = {
      {{ev(10, 0, 0, 0, 0.75f)}, true, std::nullopt},
      {{ev(10, 0, 0, 0, 0.5f)}, false, std::nullopt},
      {{ev(10, 1, 0, 0, 0.0f)}, true, std::nullopt},
      {{ev(12, 10)}, std::nullopt, 0},
      {{ev(12, 9)}, std::nullopt, 9},
      {{ev(12, 3), ev(12, 5), ev(10, 1), ev(10, 0)}, false, 5},  // the later value wins
  };
  for (const auto& c : cases) {
    FakeHost host;
    SurfaceState state = make_surface_state(host.descriptor());
    host.queue.assign(c.events.begin(), c.events.end());
    pump_frame_surface_events(state);
    EXPECT_EQ(take_pending_host_dark(state), c.dark);
    EXPECT_EQ(take_pending_host_language(state), c.language);
    // Taking a value clears it. An empty result means that the host has said nothing new, which
    // differs from a reported false or language 0.
    EXPECT_EQ(take_pending_host_dark(state), std::nullopt);
    EXPECT_EQ(take_pending_host_language(state), std::nullopt);
  }
}

TEST(FrameSurfacePump, reads_at_most_64_events_and_clamps_an_overstated_count) {
  FakeHost host;
  SurfaceState state = make_surface_state(host.descriptor());
  for (int i = 0; i < 70; ++i) host.queue.push_back(ev(8, 0, 0, 'a'));
  // The six events beyond the limit must survive in the host's queue and arrive with the next
  // pump.
  EXPECT_EQ(pump_frame_surface_events(state).events.size(), 64u);
  EXPECT_EQ(pump_frame_surface_events(state).events.size(), 6u);
  // A host claiming 1000 events counts as 64, read from the zeroed buffer.
  host.claimed = 1000;
  // This event sets shift, but the 63 zeroed records counted after it set the modifiers back to
  // none. Had the buffer kept the 'a' records of the earlier pumps, 64 text events would come out
  // instead of one.
  host.queue.push_back(ev(8, 0, 1, 'b'));
  const auto input = pump_frame_surface_events(state);
  EXPECT_EQ(input.events.size(), 1u);
  EXPECT_EQ(input.modifiers, runtime::Modifiers::none());  // the zeroed records after it
  // No events keep the modifiers of the last pump.
  host.claimed.reset();
  host.queue.push_back(ev(99, 0, 4));
  pump_frame_surface_events(state);
  EXPECT_TRUE(pump_frame_surface_events(state).modifiers.alt);
}

// The buffer holds 12 pixels. Frames with a zero side are skipped, 4 by 3 fits exactly, and 2 by 2
// goes through although it leaves pixels unused.
TEST(FrameSurfacePresent, presents_only_frames_that_fit_the_buffer) {
  FakeHost host;
  SurfaceState state = make_surface_state(host.descriptor());
  const std::vector<std::uint32_t> pixels(12, 0xFF0000FFu);
  present_frame_surface(state, pixels, 0, 0);
  present_frame_surface(state, pixels, 4, 0);
  present_frame_surface(state, pixels, 4, 4);  // 16 > 12
  present_frame_surface(state, pixels, 4, 3);
  present_frame_surface(state, pixels, 2, 2);
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(host.presents, (std::vector<Size>{{4, 3}, {2, 2}}));
  EXPECT_EQ(host.first_pixels[0], 0xFF0000FFu);
}

TEST(FrameSurfaceCursor, sends_the_first_cursor_and_then_only_changes) {
  FakeHost host;
  SurfaceState state = make_surface_state(host.descriptor());
  for (CursorIcon icon : {CursorIcon::arrow, CursorIcon::arrow, CursorIcon::resize_nw_se, CursorIcon::text,
                          CursorIcon::text, CursorIcon::resize_north, CursorIcon::resize_west, CursorIcon::grab,
                          CursorIcon::grabbing, CursorIcon::pointing_hand, CursorIcon::resize_ne_sw}) {
    set_frame_surface_cursor(state, icon);
  }
  // The first arrow is sent although its code is 0, so the state must not start out as if 0 had
  // been sent. Eleven icons give eight calls: two are plain repeats, and the third gap comes from
  // neighbouring icons that share a code, so the comparison is made on codes. The last icon maps
  // to 0 as well and is sent because the code before it was 1.
  EXPECT_EQ(host.cursors, (std::vector<std::uint32_t>{0, 2, 3, 4, 5, 6, 1, 0}));
  wait_frame_surface(state, 17);
  EXPECT_EQ(host.waits, std::vector<std::uint32_t>{17});
}

}  // namespace
}  // namespace rumble_kiln::shell::editor::embedded
