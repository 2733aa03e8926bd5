// The child window against a real X server (an Xvfb each test starts).
#include <dirent.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orvix-kit/child/libraries.hpp"
#include "xvfb_fixture.hpp"

namespace orvix_kit::child::testing {
namespace {

// XEMBED message numbers that an embedder sends to its client: focus given or taken, and a modal
// state begun or ended.
constexpr std::uint32_t kFocusIn = 4, kFocusOut = 5, kModalityOn = 10, kModalityOff = 11;

// A plain substring search: "+E" would also match "+Enter" or "+End", so a test that waits for it
// must not press such keys first.
bool has(const ChildInput& input, const std::string& piece) { return describe(input).find(piece) != std::string::npos; }

std::size_t open_descriptors() {
  // The listing includes the descriptor that opendir itself holds; it is in both counts that get
  // compared, so it cancels out.
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // The 0 tells the server to create the atom if the name is new, so asking first is harmless to
  // the result. The reply is allocated by xcb and belongs to the caller.
  auto* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

// Pumps until the window has seen its parent reach `height` (or 3 s pass).
void pump_until_parent_height(X11ChildWindow& window, std::uint32_t height) {
  // Reaching the deadline is not reported here; callers compare the parent's size afterwards. The
  // ASSERT below also leaves only this helper, not the test that called it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (window.parent_height() != height && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(window.pump_child_events(1.0f).has_value());
    window.wait_child_events(std::chrono::milliseconds(20));
  }
}

using ChildWindowX11 = XvfbTest;

TEST_F(ChildWindowX11, is_mapped_as_an_xembed_client_of_the_parent) {
  const xcb_window_t parent = make_parent(24, 200, 150);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value()) << window.error().message();
  EXPECT_EQ(window->parent_width(), 200u);
  EXPECT_EQ(window->parent_height(), 150u);
  sync();
  const xcb_atom_t info = atom(connection_, "_XEMBED_INFO");
  auto* property = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window->window_id(), info, info, 0, 2), nullptr);
  ASSERT_NE(property, nullptr);
  // Two 32-bit words: the protocol version, 0, and the flags, where bit 0 asks the embedder to
  // keep the window mapped.
  ASSERT_EQ(xcb_get_property_value_length(property), 8);
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property));
  EXPECT_EQ(values[0], 0u);
  EXPECT_EQ(values[1], 1u);
  std::free(property);
  auto* attributes = xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window->window_id()), nullptr);
  // Viewable means that the window and all its ancestors are mapped, so this covers the parent as
  // well.
  EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
  std::free(attributes);
  auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window->window_id()), nullptr);
  EXPECT_EQ(tree->parent, parent);
  std::free(tree);
  // Reading the flag clears it, so the exposure that follows mapping is reported once.
  EXPECT_TRUE(window->take_expose_flag());
  EXPECT_FALSE(window->take_expose_flag());
}

TEST_F(ChildWindowX11, presented_pattern_reads_back_on_depth_24_and_32_parents) {
  for (const std::uint8_t depth : {std::uint8_t{24}, std::uint8_t{32}}) {
    const xcb_window_t parent = make_parent(depth, 64, 48);
    auto window = create_child_window(parent, 64, 48);
    ASSERT_TRUE(window.has_value()) << window.error().message();
    EXPECT_TRUE(window->layout().direct()) << int{depth};
    std::vector<std::uint32_t> frame(64 * 48);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      // Multiplying by a large odd constant makes neighbouring pixels differ, so a shifted band or
      // swapped rows show up. The top byte is set in every pixel, which makes the frame opaque.
      frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    }
    ASSERT_TRUE(window->present_child_frame(frame).has_value());
    // At depth 24 the top byte is not part of the picture, so it is left out of the comparison.
    const std::uint32_t mask = depth == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    bool same = false;
    // The frame travels on the child's own connection and the image request on the test's, and the
    // server promises no order between the two. Reading is therefore repeated, up to 100 tries 10
    // ms apart.
    for (int attempt = 0; attempt < 100 && !same; ++attempt) {
      auto* image = xcb_get_image_reply(
          connection_,
          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window->window_id(), 0, 0, 64, 48, 0xFFFFFFFFu),
          nullptr);
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(xcb_get_image_data_length(image), static_cast<int>(frame.size() * 4));
      const auto* got = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
      same = true;
      for (std::size_t i = 0; i < frame.size() && same; ++i) same = (got[i] & mask) == (frame[i] & mask);
      std::free(image);
      if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(same) << "depth " << int{depth};
    // Destroying the parent takes the child with it, so the window object of this round is torn
    // down after its X window is already gone.
    xcb_destroy_window(connection_, parent);
    sync();
  }
}

TEST_F(ChildWindowX11, frames_of_the_wrong_size_are_refused_and_empty_ones_send_nothing) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 20, 10);
  ASSERT_TRUE(window.has_value());
  std::vector<std::uint32_t> frame(199);
  auto refused = window->present_child_frame(frame);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ChildWindowErrorKind::pixel_count_mismatch);
  EXPECT_EQ(refused.error().message(), "The frame has 199 pixels where the window needs 200.");
  // With a width of 0 the window needs 0 × 10 = 0 pixels, so an empty frame has the right size and
  // no request goes out for it.
  ASSERT_TRUE(window->resize_child_window(0, 10).has_value());
  EXPECT_TRUE(window->present_child_frame({}).has_value());
  EXPECT_EQ(window->last_present_requests(), 0u);
}

TEST_F(ChildWindowX11, zero_width_makes_a_one_pixel_window_that_ignores_configure_events) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 0, 90);
  ASSERT_TRUE(window.has_value()) << window.error().message();
  EXPECT_TRUE(window->zero_size());
  auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window->window_id()), nullptr);
  // X refuses windows with a side of 0, so the server's window is 1 by 1 while the object keeps
  // the size asked for, 0 by 90.
  EXPECT_EQ(geometry->width, 1);
  EXPECT_EQ(geometry->height, 1);
  std::free(geometry);
  const std::uint32_t size[] = {50, 40};
  xcb_configure_window(connection_, window->window_id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  // The server does carry out this resize; its event is passed over because a zero-sized window
  // takes its size from resize_child_window alone.
  pump_settled(*window);
  EXPECT_EQ(window->width(), 0u);
  EXPECT_EQ(window->height(), 90u);
  ASSERT_TRUE(window->resize_child_window(70, 60).has_value());
  EXPECT_FALSE(window->zero_size());
  const std::uint32_t host_size[] = {80, 30};
  xcb_configure_window(connection_, window->window_id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, host_size);
  // With a real size again, the host's configure event sets the size.
  pump_settled(*window);
  EXPECT_EQ(window->width(), 80u);
  EXPECT_EQ(window->height(), 30u);
}

TEST_F(ChildWindowX11, a_configure_event_older_than_the_last_resize_is_ignored) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 100, 100);
  ASSERT_TRUE(window.has_value());
  // Empties the queue first, so the events counted below are the next ones the pump reads.
  pump_settled(*window);
  // The host's resize reaches the child's queue before the child resizes,
  // followed by 511 exposures, so one pump ends right after the old event.
  const std::uint32_t size[] = {50, 40};
  xcb_configure_window(connection_, window->window_id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_expose_event_t expose{};
  expose.response_type = XCB_EXPOSE;
  expose.window = window->window_id();
  // Together with the configure event that makes 512, so the event of the later resize is still
  // unread when the first pump returns. Were the old event applied, the width would read 50 at
  // that point.
  for (int i = 0; i < 511; ++i) {
    xcb_send_event(connection_, 0, window->window_id(), XCB_EVENT_MASK_EXPOSURE,
                   reinterpret_cast<const char*>(&expose));
  }
  sync();
  // This request comes after the queued event in the child's sequence numbers, which is what makes
  // that event old.
  ASSERT_TRUE(window->resize_child_window(120, 90).has_value());
  auto first = window->pump_child_events(1.0f);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(window->width(), 120u);
  EXPECT_EQ(window->height(), 90u);
  EXPECT_EQ(first->frame.screen_size->x, 120.0f);
  pump_settled(*window);
  EXPECT_EQ(window->width(), 120u);
  EXPECT_EQ(window->height(), 90u);
}

TEST_F(ChildWindowX11, pointer_input_arrives_as_the_kit_expects) {
  const xcb_window_t parent = make_parent(24);
  // Clears this connection's event selection on the parent, so the parent's own events do not fill
  // the queue that is searched at the end.
  xcb_change_window_attributes(connection_, parent, XCB_CW_EVENT_MASK, (const std::uint32_t[]){0});
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  pump_settled(*window);
  // A burst of motion is one move.
  fake(XCB_MOTION_NOTIFY, 0, 10, 10);
  fake(XCB_MOTION_NOTIFY, 0, 11, 12);
  fake(XCB_MOTION_NOTIFY, 0, 13, 14);
  EXPECT_EQ(describe(pump_settled(*window)), "move@13,14");
  fake(XCB_BUTTON_PRESS, 3);
  fake(XCB_BUTTON_RELEASE, 3);
  fake(XCB_BUTTON_PRESS, 2);
  fake(XCB_BUTTON_RELEASE, 2);
  // X button 3 is the secondary button and 2 the middle one; each button
  // event brings the pointer to its position first.
  EXPECT_EQ(
      describe(pump_settled(*window)),
      "move@13,14 +Secondary@13,14 move@13,14 -Secondary@13,14 move@13,14 +Middle@13,14 move@13,14 -Middle@13,14");
  // The move of one release and the move of the next press follow each other with nothing between
  // them and are reported as one, hence four moves for six button events.
  fake(XCB_BUTTON_PRESS, 6);
  fake(XCB_BUTTON_RELEASE, 6);
  fake(XCB_BUTTON_PRESS, 7);
  fake(XCB_BUTTON_RELEASE, 7);
  fake(XCB_BUTTON_PRESS, 5);
  fake(XCB_BUTTON_RELEASE, 5);
  // Buttons 6 and 7 scroll sideways by a line; wheel releases scroll nothing.
  EXPECT_EQ(describe(pump_settled(*window)),
            "move@13,14 wheel 1,0 move@13,14 wheel -1,0 move@13,14 wheel 0,-1 move@13,14");
  // Every click so far asked the embedder for focus.
  const xcb_atom_t xembed = atom(connection_, "_XEMBED");
  int focus_requests = 0;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // SendEvent sets the top bit of the type, so it is masked off before comparing.
    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      // The second data word of an XEMBED message is its opcode, and 3 is the request for focus.
      if (message->type == xembed && message->window == parent && message->data.data32[1] == 3) ++focus_requests;
    }
    std::free(event);
  }
  // Buttons 3 and 2 account for one each; the scrolling buttons 5, 6 and 7 ask for no focus.
  EXPECT_EQ(focus_requests, 2);
}

TEST_F(ChildWindowX11, modality_drops_pointer_and_keys_and_reads_as_unfocused) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  fake(XCB_MOTION_NOTIFY, 0, 20, 20);
  send_xembed(window->window_id(), kFocusIn);
  // The focus must have arrived before the modality starts, or there would be no loss of it to
  // observe.
  auto focused = pump_until(*window, [](const ChildInput& in) { return in.focused; });
  EXPECT_TRUE(focused.focused);
  send_xembed(window->window_id(), kModalityOn);
  fake(XCB_MOTION_NOTIFY, 0, 30, 30);
  fake(XCB_BUTTON_PRESS, 1);
  fake(XCB_BUTTON_RELEASE, 1);
  fake(XCB_KEY_PRESS, 26);
  fake(XCB_KEY_RELEASE, 26);
  auto modal = pump_settled(*window);
  // Only the pointer leaving is reported; the motion, click and key sent during the modality are
  // swallowed. The single false in focus_changes is the focus being withheld.
  EXPECT_EQ(describe(modal), "gone");
  EXPECT_FALSE(modal.focused);
  EXPECT_EQ(modal.focus_changes, std::vector<bool>{false});
  send_xembed(window->window_id(), kModalityOff);
  auto back = pump_settled(*window);
  // No second focus-in was sent: the focus given before the modality counts again once it ends.
  EXPECT_TRUE(back.focused);
  EXPECT_EQ(back.focus_changes, std::vector<bool>{true});
}

TEST_F(ChildWindowX11, losing_focus_releases_buttons_then_the_pointer_then_keys) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  fake(XCB_MOTION_NOTIFY, 0, 40, 30);
  send_xembed(window->window_id(), kFocusIn);
  fake(XCB_BUTTON_PRESS, 1);
  fake(XCB_KEY_PRESS, 26);  // e
  auto held = pump_until(*window, [](const ChildInput& in) { return has(in, "+E"); });
  ASSERT_TRUE(has(held, "+Primary@40,30")) << describe(held);
  send_xembed(window->window_id(), kFocusOut);
  auto lost = pump_settled(*window);
  // The button goes up first because its release still carries the position 40,30, which no longer
  // exists once the pointer is gone.
  EXPECT_EQ(describe(lost), "-Primary@40,30 gone -E");
  EXPECT_EQ(lost.focus_changes, std::vector<bool>{false});
  EXPECT_FALSE(lost.focused);
  fake(XCB_KEY_RELEASE, 26);
  fake(XCB_BUTTON_RELEASE, 1);
}

TEST_F(ChildWindowX11, typed_keys_arrive_as_keys_and_text) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  fake(XCB_MOTION_NOTIFY, 0, 40, 30);
  pump_settled(*window);
  fake(XCB_KEY_PRESS, 50);  // Shift_L
  fake(XCB_KEY_PRESS, 26);  // e
  fake(XCB_KEY_RELEASE, 26);
  fake(XCB_KEY_RELEASE, 50);
  fake(XCB_KEY_PRESS, 22);  // BackSpace
  fake(XCB_KEY_RELEASE, 22);
  auto typed = pump_until(*window, [](const ChildInput& in) { return has(in, "-Backspace"); });
  // Shift itself produces no event but turns the text of e into a capital; the key has the same
  // name with and without it.
  EXPECT_EQ(describe(typed), "+E text:E -E +Backspace -Backspace");
  EXPECT_FALSE(typed.frame.modifiers.shift);
}

TEST_F(ChildWindowX11, a_mapping_change_releases_held_keys_first) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  fake(XCB_MOTION_NOTIFY, 0, 40, 30);
  fake(XCB_KEY_PRESS, 26);
  auto held = pump_until(*window, [](const ChildInput& in) { return has(in, "+E"); });
  ASSERT_TRUE(has(held, "+E"));
  // Remap an unused key code: every client hears MappingNotify.
  const xcb_keysym_t keysym = 0xFFC8;  // F11
  xcb_change_keyboard_mapping(connection_, 1, 247, 1, &keysym);
  sync();
  // Key 26 is still down on the server here; the -E comes from the child letting go of held keys
  // on the mapping change.
  auto remapped = pump_until(*window, [](const ChildInput& in) { return has(in, "-E"); });
  EXPECT_EQ(describe(remapped), "-E");
  fake(XCB_KEY_RELEASE, 26);
  // The release of a key let go after the new keymap is nothing.
  EXPECT_EQ(describe(pump_settled(*window)), "");
}

TEST_F(ChildWindowX11, a_click_takes_the_x_focus_from_the_parent_and_exit_hands_it_back) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, parent, XCB_CURRENT_TIME);
  click(1, 30, 30);
  pump_until(*window, [](const ChildInput& in) { return has(in, "-Primary"); });
  sync();
  // A click alone leaves the focus where it is; the editor asks for it when
  // a text field is being typed into.
  EXPECT_EQ(focus(), parent);
  window->take_input_focus();
  sync();
  EXPECT_EQ(focus(), window->window_id());
  EXPECT_TRUE(window->holds_input_focus());
  ASSERT_TRUE(window->release_input_focus().has_value());
  sync();
  EXPECT_EQ(focus(), parent);
  // Switching the keyboard off also hands the focus back.
  click(1, 30, 30);
  pump_until(*window, [](const ChildInput& in) { return has(in, "-Primary"); });
  window->take_input_focus();
  sync();
  EXPECT_EQ(focus(), window->window_id());
  ASSERT_TRUE(window->set_keyboard_input(false).has_value());
  sync();
  EXPECT_EQ(focus(), parent);
}

// Toolkits keep the X focus on a small window of their own inside the
// top-level, beside the embedding socket: the child takes it from there
// too, but never from another application's window.
TEST_F(ChildWindowX11, the_focus_is_taken_from_a_window_beside_the_socket_but_not_from_another_top_level) {
  const xcb_window_t toplevel = make_parent(24, 400, 300);
  auto child_of = [&](xcb_window_t parent, std::int16_t x) {
    const xcb_window_t id = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, parent, x, 0, 180, 140, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, 0, nullptr);
    xcb_map_window(connection_, id);
    sync();
    return id;
  };
  // Two siblings, 180 wide at x = 0 and x = 200, so they do not overlap; the child is embedded in
  // the first only.
  const xcb_window_t socket = child_of(toplevel, 0);
  const xcb_window_t beside = child_of(toplevel, 200);
  const xcb_window_t stranger = make_parent(24, 50, 50);
  auto window = create_child_window(socket, 160, 120);
  ASSERT_TRUE(window.has_value());
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, stranger, XCB_CURRENT_TIME);
  sync();
  window->take_input_focus();
  sync();
  // The refusal is silent: the focus stays with the stranger, and holds_input_focus tells that
  // nothing was taken.
  EXPECT_EQ(focus(), stranger);
  EXPECT_FALSE(window->holds_input_focus());
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, beside, XCB_CURRENT_TIME);
  sync();
  window->take_input_focus();
  sync();
  EXPECT_EQ(focus(), window->window_id());
  ASSERT_TRUE(window->release_input_focus().has_value());
  sync();
  // The focus goes back to the window it was taken from, not to the socket that is the child's
  // parent.
  EXPECT_EQ(focus(), beside);
  // Focus moved away by someone else meanwhile: handing back leaves it
  // where it went.
  window->take_input_focus();
  sync();
  EXPECT_EQ(focus(), window->window_id());
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, stranger, XCB_CURRENT_TIME);
  sync();
  // Lets the child read that it lost the focus before it is asked to hand it back.
  pump_settled(*window);
  ASSERT_TRUE(window->release_input_focus().has_value());
  sync();
  EXPECT_EQ(focus(), stranger);
  EXPECT_FALSE(window->holds_input_focus());
}

// A host that relays key presses but not their releases: the key is not
// held for ever, while a key the server really holds down stays held
// through the server's own repeats.
TEST_F(ChildWindowX11, a_press_without_release_is_one_key_and_the_servers_repeat_still_repeats) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 160, 120);
  ASSERT_TRUE(window.has_value());
  fake(XCB_MOTION_NOTIFY, 0, 40, 30);
  pump_settled(*window);
  // Sends the press to the child alone through SendEvent. The server's own key state does not
  // change, so the key counts as up there unless fake has pressed it.
  auto relay_press = [&](std::uint8_t code) {
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = code;
    press.root = screen_->root;
    press.event = window->window_id();
    press.child = XCB_WINDOW_NONE;
    press.same_screen = 1;
    xcb_send_event(connection_, 0, window->window_id(), XCB_EVENT_MASK_KEY_PRESS,
                   reinterpret_cast<const char*>(&press));
    sync();
  };
  relay_press(22);  // BackSpace, up on the server
  // The release awaited here was never sent; the child supplies it for a key that is up on the
  // server.
  auto once = pump_until(*window, [](const ChildInput& in) { return has(in, "-Backspace"); });
  EXPECT_EQ(describe(once), "+Backspace -Backspace");
  EXPECT_EQ(describe(pump_settled(*window)), "");

  fake(XCB_KEY_PRESS, 26);  // e, down on the server from here on
  relay_press(26);          // as the server's auto-repeat sends them
  relay_press(26);
  // Leaves time for a mistaken release to show up before the pump collects the events.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto held = pump_settled(*window);
  const std::string text = describe(held);
  EXPECT_EQ(text.find("-E"), std::string::npos) << text;
  // One real press and two relayed ones make three, each with its text. A search instead of an
  // exact match leaves room for repeats the server adds itself.
  EXPECT_NE(text.find("+E text:e +E text:e +E text:e"), std::string::npos) << text;
  fake(XCB_KEY_RELEASE, 26);
  auto released = pump_until(*window, [](const ChildInput& in) { return has(in, "-E"); });
  EXPECT_TRUE(has(released, "-E")) << describe(released);
}

// The host sizes its window on its own (no onSize): the window follows the
// parent's real size, not the one read at creation.
TEST_F(ChildWindowX11, the_parents_size_is_followed_after_creation) {
  const xcb_window_t parent = make_parent(24, 419, 1);
  auto window = create_child_window(parent, 419, 1);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->parent_width(), 419u);
  EXPECT_EQ(window->parent_height(), 1u);
  const std::uint32_t size[] = {1180, 760};
  xcb_configure_window(connection_, parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  sync();
  pump_until_parent_height(*window, 760);
  EXPECT_EQ(window->parent_width(), 1180u);
  EXPECT_EQ(window->parent_height(), 760u);
  EXPECT_EQ(window->width(), 419u);  // the editor decides what to do with it
}

// The host resizes its window while the child is being made, just after the
// child read the parent's size (the child's geometry reply is where the
// host's resize is slipped in): the new size still reaches the child.
namespace resize_while_made {
// The hook works through globals because a C function pointer cannot carry captured state. This
// one also arms it: while it is null, replies pass through untouched.
xcb_connection_t* host = nullptr;
xcb_window_t parent = 0;
decltype(&::xcb_get_geometry_reply) real = nullptr;
xcb_get_geometry_reply_t* reply_then_resize(xcb_connection_t* c, xcb_get_geometry_cookie_t cookie,
                                            xcb_generic_error_t** error) {
  // The reply is fetched before the resize, so the child is given the old size.
  xcb_get_geometry_reply_t* reply = real(c, cookie, error);
  if (host != nullptr) {
    const std::uint32_t size[] = {1180, 760};
    xcb_configure_window(host, parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // A round trip: its reply shows that the server has carried out the resize before the child
    // goes on. The reply's content is not needed.
    std::free(xcb_get_input_focus_reply(host, xcb_get_input_focus(host), nullptr));
    // Disarms the hook after one use, which also lets the test see that it ran.
    host = nullptr;
  }
  return reply;
}
}  // namespace resize_while_made

TEST_F(ChildWindowX11, a_resize_while_the_child_is_made_is_not_missed) {
  namespace r = resize_while_made;
  r::parent = make_parent(24, 419, 1);
  r::host = connection_;
  // The table was created as a non-const object, so casting const away and writing to it is
  // allowed. It is shared by the whole process, which is why the pointer is put back right after
  // the window is made, before an assertion can leave the test.
  auto* library = const_cast<XcbLibrary*>(xcb_library());
  ASSERT_NE(library, nullptr);
  r::real = library->xcb_get_geometry_reply;
  library->xcb_get_geometry_reply = &r::reply_then_resize;
  auto window = create_child_window(r::parent, 1180, 760);
  library->xcb_get_geometry_reply = r::real;
  ASSERT_TRUE(window.has_value()) << window.error().message();
  ASSERT_EQ(r::host, nullptr);  // the resize was slipped in
  // Still the size from before the resize, so the 760 below has to come from an event.
  EXPECT_EQ(window->parent_height(), 1u);
  pump_until_parent_height(*window, 760);
  EXPECT_EQ(window->parent_width(), 1180u);
  EXPECT_EQ(window->parent_height(), 760u);
}

// Hidden (an ancestor unmapped), unmapped, or covered by another window:
// nothing of the child can be seen.
TEST_F(ChildWindowX11, unmapped_ancestors_and_covering_windows_hide_the_child) {
  const xcb_window_t toplevel = make_parent(24, 300, 200);
  const xcb_window_t socket = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, socket, toplevel, 0, 0, 200, 150, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
  xcb_map_window(connection_, socket);
  sync();
  auto window = create_child_window(socket, 160, 120);
  ASSERT_TRUE(window.has_value());
  // Lies directly under the root and, being created last, above the top-level; it hides nothing
  // until the step that maps it.
  const xcb_window_t cover = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, cover, screen_->root, 0, 0, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
  // Pumps until shown() has the wanted value or 3 s pass and returns the last value, so a change
  // that does not come fails the comparison at the end.
  auto shown_after = [&](const std::function<void()>& step, bool expected) {
    step();
    sync();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (window->shown() != expected && std::chrono::steady_clock::now() < deadline) {
      EXPECT_TRUE(window->pump_child_events(1.0f).has_value());
      window->wait_child_events(std::chrono::milliseconds(20));
    }
    return window->shown();
  };
  EXPECT_TRUE(window->shown());
  struct Step {
    const char* what;
    std::function<void()> step;
    bool shown;
  };
  // The steps build on each other and their order matters: each hiding is undone by the step after
  // it, so one cause at a time is at work.
  const Step steps[] = {
      {"top-level unmapped", [&] { xcb_unmap_window(connection_, toplevel); }, false},
      {"top-level mapped again", [&] { xcb_map_window(connection_, toplevel); }, true},
      {"socket unmapped", [&] { xcb_unmap_window(connection_, socket); }, false},
      {"socket mapped again", [&] { xcb_map_window(connection_, socket); }, true},
      {"child unmapped by the host", [&] { xcb_unmap_window(connection_, window->window_id()); }, false},
      {"child mapped again", [&] { xcb_map_window(connection_, window->window_id()); }, true},
      {"covered by another window", [&] { xcb_map_window(connection_, cover); }, false},
      {"uncovered", [&] { xcb_unmap_window(connection_, cover); }, true},
  };
  for (const Step& step : steps) EXPECT_EQ(shown_after(step.step, step.shown), step.shown) << step.what;
}

TEST_F(ChildWindowX11, other_threads_get_wrong_thread_and_a_destroyed_window_gets_destroyed) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 20, 10);
  ASSERT_TRUE(window.has_value());
  const std::vector<std::uint32_t> frame(200);
  using Call = std::function<ChildResult<void>()>;
  // The calls are wrapped to one result type, the pump dropping its input, so the same list can be
  // run once from other threads and once after the window is lost.
  const std::vector<std::pair<const char*, Call>> calls = {
      {"pump",
       [&]() -> ChildResult<void> {
         auto r = window->pump_child_events(1.0f);
         if (!r) return rk::unexpected(r.error());
         return {};
       }},
      {"present", [&] { return window->present_child_frame(frame); }},
      {"resize", [&] { return window->resize_child_window(20, 10); }},
      {"keyboard", [&] { return window->set_keyboard_input(false); }},
      {"release focus", [&] { return window->release_input_focus(); }},
  };
  for (const auto& [name, call] : calls) {
    ChildResult<void> result;
    // Runs on a thread other than the one that created the window. The join comes before the
    // result is read, so the two threads do not race on it.
    std::thread other([&] { result = call(); });
    other.join();
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error().kind, ChildWindowErrorKind::wrong_thread) << name;
  }
  xcb_destroy_window(connection_, parent);
  sync();
  ChildResult<ChildInput> pumped;
  // The assignment is also the loop condition: pumping goes on until one pump fails, with at most
  // 100 waits of 20 ms, since the news of the destroyed window takes time to arrive.
  for (int attempt = 0; attempt < 100 && (pumped = window->pump_child_events(1.0f)); ++attempt) {
    window->wait_child_events(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(pumped.has_value());
  EXPECT_EQ(pumped.error().kind, ChildWindowErrorKind::destroyed);
  // Back on the creating thread, the same list now fails because the window is gone.
  for (const auto& [name, call] : calls) {
    auto result = call();
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error().kind, ChildWindowErrorKind::destroyed) << name;
  }
  // At most one of two readings in a row may be true, whether or not an exposure was pending.
  EXPECT_FALSE(window->take_expose_flag() && window->take_expose_flag());
  // Called with the X window already gone, and the object's own destruction still follows at the
  // end of the scope.
  window->destroy_child_window();
}

TEST_F(ChildWindowX11, a_lost_server_fails_the_pump_and_waits_sleep_their_whole_duration) {
  const xcb_window_t parent = make_parent(24);
  auto window = create_child_window(parent, 20, 10);
  ASSERT_TRUE(window.has_value());
  stop_server();
  ChildResult<ChildInput> pumped;
  for (int attempt = 0; attempt < 100 && (pumped = window->pump_child_events(1.0f)); ++attempt) {
    window->wait_child_events(std::chrono::milliseconds(20));
  }
  // The server destroys the window on its way out, or the read fails.
  ASSERT_FALSE(pumped.has_value());
  EXPECT_TRUE(pumped.error().kind == ChildWindowErrorKind::destroyed ||
              pumped.error().kind == ChildWindowErrorKind::protocol);
  const auto start = std::chrono::steady_clock::now();
  // There is no event to report, so the result is false, but the wait must not return early: a
  // caller looping on it would otherwise spin on the dead connection.
  EXPECT_FALSE(window->wait_child_events(std::chrono::milliseconds(150)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(ChildWindowX11, create_and_destroy_cycles_leave_no_descriptor_open) {
  const xcb_window_t parent = make_parent(24);
  {
    // The first keyboard loads the libraries; count after that.
    auto warm = create_child_window(parent, 20, 20);
    ASSERT_TRUE(warm.has_value());
  }
  // Taken after the inner block, when the first window has already been destroyed.
  const std::size_t before = open_descriptors();
  for (int cycle = 0; cycle < 20; ++cycle) {
    auto window = create_child_window(parent, 20, 20);
    ASSERT_TRUE(window.has_value()) << window.error().message();
    // Real input in each cycle makes the keyboard take part, not only the window.
    fake(XCB_MOTION_NOTIFY, 0, 5, 5);
    fake(XCB_KEY_PRESS, 26);
    fake(XCB_KEY_RELEASE, 26);
    pump_until(*window, [](const ChildInput& in) { return has(in, "-E"); });
  }
  // One descriptor lost per cycle would make this count 20 higher.
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace orvix_kit::child::testing
