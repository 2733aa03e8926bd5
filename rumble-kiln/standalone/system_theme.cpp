/*
 * Reads the desktop's colour preference with one blocking D-Bus call to the settings portal. It
 * finds a session bus address, opens and registers a connection of its own, sends the request and
 * unwraps the number in the reply. A failure at any of these steps gives unknown, so callers have
 * no separate error to handle.
 */
#include "rumble-kiln/standalone/system_theme.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace rumble_kiln::shell::standalone {

namespace rt = orvix_kit::runtime;

// An empty optional compares unequal to both numbers, so a missing value also ends up as unknown.
rt::SystemTheme theme_from_color_scheme(std::optional<std::uint32_t> scheme) {
  if (scheme == 1u) return rt::SystemTheme::dark;
  if (scheme == 2u) return rt::SystemTheme::light;
  return rt::SystemTheme::unknown;
}

namespace {

// libdbus requires a private connection to be closed before its last reference is dropped, so the
// order of the two calls matters.
struct Connection {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct Message {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};

// The value inside any number of variants, when it is an unsigned 32-bit one.
std::optional<std::uint32_t> unwrap_uint32(DBusMessageIter* it) {
  while (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_VARIANT) {
    DBusMessageIter inner;
    dbus_message_iter_recurse(it, &inner);
    *it = inner;
  }
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_UINT32) return std::nullopt;
  dbus_uint32_t value = 0;
  dbus_message_iter_get_basic(it, &value);
  return value;
}

// The session bus's address, only when this process can reach one without
// starting one (libdbus would otherwise launch a bus daemon of its own).
std::optional<std::string> session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return std::string(address);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // A relative path is refused. With XDG_RUNTIME_DIR set to /run/user/1000 the result is
  // unix:path=/run/user/1000/bus, provided that socket exists.
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
  // The error code overload keeps an unreadable directory from throwing.
  if (!std::filesystem::exists(socket, ec)) return std::nullopt;
  return "unix:path=" + socket.string();
}

}  // namespace

rt::SystemTheme read_desktop_theme(int timeout_ms) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return rt::SystemTheme::unknown;
  DBusError error;
  dbus_error_init(&error);
  // A private connection is not shared with other libdbus users in the process, so closing it here
  // cannot disturb them.
  std::unique_ptr<DBusConnection, Connection> bus(dbus_connection_open_private(address->c_str(), &error));
  dbus_error_free(&error);
  if (!bus) return rt::SystemTheme::unknown;
  dbus_error_init(&error);
  // The bus routes messages only for connections that have registered with it, so this must
  // precede the call.
  const bool registered = dbus_bus_register(bus.get(), &error);
  dbus_error_free(&error);
  if (!registered) return rt::SystemTheme::unknown;
  // Keeps libdbus from ending the whole process if the bus goes away.
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  std::unique_ptr<DBusMessage, Message> call(dbus_message_new_method_call(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read"));
  if (!call) return rt::SystemTheme::unknown;
  const char* name_space = "org.freedesktop.appearance";
  const char* key = "color-scheme";
  // libdbus takes the address of each string pointer, and DBUS_TYPE_INVALID ends the argument
  // list.
  dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name_space, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
  dbus_error_init(&error);
  // An error reply and a timeout both come back as null.
  std::unique_ptr<DBusMessage, Message> reply(
      dbus_connection_send_with_reply_and_block(bus.get(), call.get(), timeout_ms, &error));
  dbus_error_free(&error);
  if (!reply) return rt::SystemTheme::unknown;
  DBusMessageIter it;
  if (!dbus_message_iter_init(reply.get(), &it)) return rt::SystemTheme::unknown;
  return theme_from_color_scheme(unwrap_uint32(&it));
}

}  // namespace rumble_kiln::shell::standalone
