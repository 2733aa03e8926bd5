// The file dialog of the desktop portal (org.freedesktop.portal.FileChooser)
// over libdbus on a private connection to the session bus.
//
// The portal answers a call with a request object and later sends its
// Response signal from that object. The object's path follows from our
// unique bus name and the handle_token we pass, so the match for the signal
// is added before the call: a fast answer cannot be missed.
#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "rumble-kiln/state/desktop/file_dialog.hpp"

namespace rumble_kiln::state::desktop {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

struct ConnectionCloser {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct Error {
  DBusError e;
  Error() { dbus_error_init(&e); }
  ~Error() { dbus_error_free(&e); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  bool set() const { return dbus_error_is_set(&e); }
};

// One option of the a{sv} dictionary: opens the entry and its variant.
struct OptionWriter {
  DBusMessageIter* dict;
  DBusMessageIter entry{}, variant{};
  OptionWriter(DBusMessageIter* d, const char* key, const char* signature) : dict(d) {
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  }
  ~OptionWriter() {
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
  }
};

void add_string_option(DBusMessageIter* dict, const char* key, const std::string& value) {
  OptionWriter w(dict, key, "s");
  const char* v = value.c_str();
  dbus_message_iter_append_basic(&w.variant, DBUS_TYPE_STRING, &v);
}

void add_bool_option(DBusMessageIter* dict, const char* key, bool value) {
  OptionWriter w(dict, key, "b");
  const dbus_bool_t v = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(&w.variant, DBUS_TYPE_BOOLEAN, &v);
}

// A path as the portal takes it: bytes with a terminating zero.
void add_bytes_option(DBusMessageIter* dict, const char* key, const std::string& bytes) {
  OptionWriter w(dict, key, "ay");
  DBusMessageIter array;
  dbus_message_iter_open_container(&w.variant, DBUS_TYPE_ARRAY, "y", &array);
  const std::string with_nul = bytes + '\0';
  const char* data = with_nul.data();
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(with_nul.size()));
  dbus_message_iter_close_container(&w.variant, &array);
}

// filters: a(sa(us)), each pattern as a glob (kind 0).
void add_filters_option(DBusMessageIter* dict, const FileFilter& filter) {
  OptionWriter w(dict, "filters", "a(sa(us))");
  DBusMessageIter list, one, patterns;
  dbus_message_iter_open_container(&w.variant, DBUS_TYPE_ARRAY, "(sa(us))", &list);
  dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &one);
  const char* name = filter.name.c_str();
  dbus_message_iter_append_basic(&one, DBUS_TYPE_STRING, &name);
  dbus_message_iter_open_container(&one, DBUS_TYPE_ARRAY, "(us)", &patterns);
  for (const std::string& p : filter.patterns) {
    DBusMessageIter pair;
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pair);
    const dbus_uint32_t glob = 0;
    const char* text = p.c_str();
    dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &glob);
    dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &text);
    dbus_message_iter_close_container(&patterns, &pair);
  }
  dbus_message_iter_close_container(&one, &patterns);
  dbus_message_iter_close_container(&list, &one);
  dbus_message_iter_close_container(&w.variant, &list);
}

// The first entry of the "uris" result, or nothing.
std::optional<std::string> first_uri(DBusMessageIter* results) {
  if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return std::nullopt;
  DBusMessageIter dict;
  dbus_message_iter_recurse(results, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, variant, uris;
    dbus_message_iter_recurse(&dict, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
    dbus_message_iter_recurse(&entry, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return std::nullopt;
    dbus_message_iter_recurse(&variant, &uris);
    if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return std::nullopt;
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&uris, &uri);
    return std::string(uri);
  }
  return std::nullopt;
}

std::string request_token() {
  static std::atomic<unsigned> counter{0};
  return "rumblekiln" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// Our unique name ":1.42" as it appears in request paths: "1_42".
std::string sender_part(const char* unique) {
  std::string s = unique != nullptr && *unique == ':' ? unique + 1 : (unique != nullptr ? unique : "");
  for (char& c : s)
    if (c == '.') c = '_';
  return s;
}

std::string response_match(const std::string& path) {
  return "type='signal',interface='" + std::string(kRequestInterface) + "',member='Response',path='" + path + "'";
}

// A private connection to the session bus named by the environment now
// (libdbus would keep the first address it saw for the whole process).
DBusConnection* open_session_bus(DBusError* error) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return dbus_bus_get_private(DBUS_BUS_SESSION, error);
  DBusConnection* c = dbus_connection_open_private(address, error);
  if (c == nullptr) return nullptr;
  if (!dbus_bus_register(c, error)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
  }
  return c;
}

}  // namespace

DialogChoice run_portal_dialog(const DialogRequest& request, bool& unavailable) {
  unavailable = true;
  const auto no_portal = [] { return rk::unexpected(std::string(kNoFileDialog)); };
  dbus_threads_init_default();
  Error error;
  Connection conn(open_session_bus(&error.e));
  if (!conn) return no_portal();
  dbus_connection_set_exit_on_disconnect(conn.get(), FALSE);

  const std::string token = request_token();
  std::string handle =
      std::string(kPortalPath) + "/request/" + sender_part(dbus_bus_get_unique_name(conn.get())) + "/" + token;
  dbus_bus_add_match(conn.get(), response_match(handle).c_str(), &error.e);
  if (error.set()) return no_portal();

  const char* method = request.kind == DialogKind::save_file ? "SaveFile" : "OpenFile";
  Message call(dbus_message_new_method_call(kPortalName, kPortalPath, kFileChooser, method));
  if (!call) return no_portal();
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(call.get(), &args);
  const char* parent_window = "";
  const char* title = request.title.c_str();
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent_window);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  add_string_option(&dict, "handle_token", token);
  add_bool_option(&dict, "modal", true);
  if (request.kind == DialogKind::pick_folder) add_bool_option(&dict, "directory", true);
  if (request.kind == DialogKind::save_file) add_string_option(&dict, "current_name", request.proposed_name);
  if (request.filter) add_filters_option(&dict, *request.filter);
  if (request.start_in) add_bytes_option(&dict, "current_folder", request.start_in->string());
  dbus_message_iter_close_container(&args, &dict);

  Message reply(dbus_connection_send_with_reply_and_block(conn.get(), call.get(), DBUS_TIMEOUT_USE_DEFAULT, &error.e));
  if (!reply) return no_portal();
  const char* answered = nullptr;
  if (dbus_message_get_args(reply.get(), &error.e, DBUS_TYPE_OBJECT_PATH, &answered, DBUS_TYPE_INVALID) &&
      handle != answered) {
    // An older portal chose its own request path.
    handle = answered;
    dbus_bus_add_match(conn.get(), response_match(handle).c_str(), nullptr);
  }

  // The user's answer may take as long as the user does. Messages that came
  // with the reply are already queued: look at them before waiting.
  do {
    while (DBusMessage* raw = dbus_connection_pop_message(conn.get())) {
      Message m(raw);
      if (!dbus_message_is_signal(m.get(), kRequestInterface, "Response")) continue;
      const char* path = dbus_message_get_path(m.get());
      if (path == nullptr || handle != path) continue;
      DBusMessageIter it;
      dbus_uint32_t code = 2;
      if (dbus_message_iter_init(m.get(), &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_message_iter_get_basic(&it, &code);
        dbus_message_iter_next(&it);
      }
      if (code == 1) {
        unavailable = false;
        return std::optional<std::filesystem::path>{};
      }
      // Any other end than a choice: the portal could not show its dialog.
      if (code != 0) return no_portal();
      unavailable = false;
      const auto uri = first_uri(&it);
      if (!uri) return std::optional<std::filesystem::path>{};
      const auto path_text = path_from_file_uri(*uri);
      if (!path_text) return rk::unexpected("The file dialog chose a location that is not a local file: " + *uri);
      return std::optional<std::filesystem::path>{std::filesystem::path(*path_text)};
    }
  } while (dbus_connection_read_write(conn.get(), -1));
  return no_portal();
}

}  // namespace rumble_kiln::state::desktop
