#pragma once
// An Xvfb of the test's own on a free display (chosen by the server), with a
// plain XCB connection of the test's own that plays host and user: it makes
// the parent window, sends XEmbed messages and fakes input with XTEST.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "orvix-kit/child/frame.hpp"

namespace orvix_kit::child::testing {

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A mapped top-level parent at (0, 0) of the root, depth 24 (the root's
  // visual) or 32 (an ARGB visual with its own colormap).
  xcb_window_t make_parent(std::uint8_t depth, std::uint16_t width = 200, std::uint16_t height = 150);
  // Ends the X server (the test's connection closes first).
  void stop_server();
  // A round trip: everything sent before has been handled by the server.
  void sync();
  // The window that has the X input focus.
  xcb_window_t focus();
  void send_xembed(xcb_window_t window, std::uint32_t message);
  void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);
  void click(std::uint8_t button, std::int16_t x, std::int16_t y);
  // Pumps until `done` holds for the events gathered so far (or 3 s pass).
  ChildInput pump_until(X11ChildWindow& window, const std::function<bool(const ChildInput&)>& done);
  // Events of the next pumps once the server is idle for a moment.
  ChildInput pump_settled(X11ChildWindow& window);

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;

 private:
  int server_pid_ = -1;
  std::string old_display_;
  bool had_display_ = false;
};

// "+Primary@10,20", "move@3,4", "gone", "wheel 0,1", "+E", "text:e", "focus:0".
std::string describe(const ChildInput& input);

}  // namespace orvix_kit::child::testing
