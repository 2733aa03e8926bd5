// The desktop theme from the portal's colour scheme.
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "rumble-kiln/standalone/system_theme.hpp"

// Checks how a colour-scheme number becomes a theme, first through the mapping alone and then over
// D-Bus. The D-Bus tests steer read_desktop_theme through DBUS_SESSION_BUS_ADDRESS, which belongs
// to the whole process. The fixture starts a private daemon and publishes its address there, then
// serve() answers Read calls from a thread until TearDown stops it.
extern char** environ;

namespace rumble_kiln::shell::standalone {
namespace {

using rt = orvix_kit::runtime::SystemTheme;

TEST(SystemTheme, the_portal_colour_scheme_maps_to_dark_light_or_unknown) {
  EXPECT_EQ(theme_from_color_scheme(1u), rt::dark);
  EXPECT_EQ(theme_from_color_scheme(2u), rt::light);
  EXPECT_EQ(theme_from_color_scheme(0u), rt::unknown);  // no preference
  EXPECT_EQ(theme_from_color_scheme(3u), rt::unknown);
  EXPECT_EQ(theme_from_color_scheme(std::nullopt), rt::unknown);
}

TEST(SystemTheme, no_session_bus_reads_as_unknown_without_starting_one) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-rk-runtime", 1);
  EXPECT_EQ(read_desktop_theme(100), rt::unknown);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-rk-runtime/bus", 1);
  EXPECT_EQ(read_desktop_theme(100), rt::unknown);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("XDG_RUNTIME_DIR");
}

// A bus daemon of the test's own with a stand-in portal that answers the
// colour-scheme read the way the real one does: a variant in a variant.
class FakePortal : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon prints its address on descriptor 1, so that must already be the pipe's write end
    // when it starts.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address=1"), nullptr};
    // posix_spawnp returns an error number and may leave the pid unspecified, so a failure resets
    // it to -1.
    if (::posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) daemon_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char buffer[512];
    std::string address;
    ssize_t got = 0;
    // The address may arrive in pieces, so reading goes on to the newline. With the parent's write
    // end closed, a daemon that exits early gives end of file instead of a hang.
    while (address.find('\n') == std::string::npos && (got = ::read(out[0], buffer, sizeof buffer)) > 0) {
      address.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (daemon_ < 0 || address.find('\n') == std::string::npos) GTEST_SKIP() << "no dbus-daemon";
    address.erase(address.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    address_ = address;
  }
  void TearDown() override {
    stop_ = true;
    if (portal_.joinable()) portal_.join();
    // The guard matters: kill with pid -1 would signal every process the user may signal.
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }
  void serve(std::uint32_t scheme) {
    // A private connection is not shared with other libdbus users in this process, and it must be
    // closed before its last unref.
    DBusConnection* bus = dbus_connection_open_private(address_.c_str(), nullptr);
    ASSERT_NE(bus, nullptr);
    ASSERT_TRUE(dbus_bus_register(bus, nullptr));
    // The name is requested before the thread starts, so a Read sent right after serve() returns
    // already has an owner to go to.
    dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
    portal_ = std::thread([this, bus, scheme] {
      // Each wait lasts at most 50 ms, so stop_ is noticed soon and the join in TearDown stays
      // short.
      while (!stop_ && dbus_connection_read_write(bus, 50)) {
        while (DBusMessage* m = dbus_connection_pop_message(bus)) {
          if (dbus_message_is_method_call(m, "org.freedesktop.portal.Settings", "Read")) {
            DBusMessage* reply = dbus_message_new_method_return(m);
            DBusMessageIter it, outer, inner;
            dbus_message_iter_init_append(reply, &it);
            // For serve(2) the reply is a variant holding a variant holding the uint32 2; the
            // inner container must close before the outer.
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "v", &outer);
            dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, "u", &inner);
            dbus_message_iter_append_basic(&inner, DBUS_TYPE_UINT32, &scheme);
            dbus_message_iter_close_container(&outer, &inner);
            dbus_message_iter_close_container(&it, &outer);
            dbus_connection_send(bus, reply, nullptr);
            dbus_message_unref(reply);
          }
          dbus_message_unref(m);
        }
      }
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
    });
  }
  pid_t daemon_ = -1;
  std::string address_;
  std::thread portal_;
  std::atomic<bool> stop_{false};
};

TEST_F(FakePortal, the_desktop_preference_arrives_and_a_missing_portal_is_unknown) {
  // This read must come before serve(), while nobody owns the portal's name.
  EXPECT_EQ(read_desktop_theme(500), rt::unknown) << "a bus without the portal";
  serve(2);
  EXPECT_EQ(read_desktop_theme(2000), rt::light);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone
