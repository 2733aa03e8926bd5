/*
 * Lets dialog code hold a real D-Bus conversation without reaching the user's own session.
 * PrivateBus comes first, because it starts the daemon, publishes its address in the process
 * environment and hands the same address to FakePortal. The portal then serves requests on its own
 * thread, storing what each one carried before answering it, and the test thread reads copies of
 * those records. Destroy the portal before the bus it is connected to.
 */
#pragma once
// A private session bus for the test (Debian's dbus-daemon on a temporary
// configuration, no service activation) and a stand-in for the desktop
// portal's file chooser on it that records each call and answers with a
// scripted response.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rumble-kiln/state/desktop/process.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state::test {

// Points DBUS_SESSION_BUS_ADDRESS at a bus of the test's own.
class PrivateBus {
 public:
  // Returns once the daemon has printed its address, which is also the sign that it is listening.
  // If the pipe or the daemon fails, address() stays empty, so tests can check for that.
  PrivateBus() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-bus-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const auto config = dir_ / "bus.conf";
    // The socket is created inside the temporary folder. The policy lets any client own any name,
    // which the fake portal needs to claim the portal's well-known name.
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                   dir_.string() +
                   "</listen>\n  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // With --nofork the daemon stays a direct child, so this pid is the one the destructor can
    // signal and wait for.
    auto pid = desktop::spawn_command(
        {"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, fds[1]);
    ::close(fds[1]);
    if (pid) pid_ = *pid;
    // Reading stops at the newline, or at end of file if the daemon dies early. The latter is seen
    // only because the parent has closed its own write end.
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(fds[0]);
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    if (saved_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The check matters: kill with a pid of -1 would signal every process this user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      (void)desktop::wait_for_child(pid_);
    }
    // The folder goes last, once the daemon that uses its socket has ended. The error code
    // overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::filesystem::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  std::optional<std::string> saved_;
};

// What a call to the file chooser carried.
struct PortalCall {
  std::string method;
  std::string parent_window;
  std::string title;
  std::string handle_token;
  // An empty optional means the option was not sent at all, which differs from one sent with an
  // empty value.
  std::optional<std::string> current_name;
  std::optional<std::string> current_folder;  // without its terminating zero
  bool directory = false;
  std::string filter_name;
  // Pairs of kind and pattern, in the order sent; kind 0 is a glob pattern in the portal
  // interface.
  std::vector<std::pair<std::uint32_t, std::string>> filter_patterns;
};

// While the thread runs it alone uses the connection. The list of calls is shared under the mutex,
// and the stop flag is atomic.
class FakePortal {
 public:
  // The response code and URI the next calls are answered with.
  FakePortal(const std::string& address, std::uint32_t code, std::string uri) : code_(code), uri_(std::move(uri)) {
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with the code under test, and libdbus lets its owner
    // close it. One opened by address is not yet registered with the bus, so that must happen
    // before a name is requested.
    conn_ = dbus_connection_open_private(address.c_str(), &error);
    if (conn_ != nullptr && dbus_bus_register(conn_, &error))
      dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    // The thread starts last, when the name request has been answered and the fields it reads are
    // set.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakePortal() {
    // The serving loop sees the flag after its current wait of at most 20 ms. The join must come
    // before the close, since the thread uses the connection until then.
    stop_ = true;
    thread_.join();
    if (conn_ != nullptr) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  std::vector<PortalCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // A value of another type gives "?", so a wrong message shows up as a failed comparison.
  static std::string read_string(DBusMessageIter* it) {
    const char* s = nullptr;
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRING) return "?";
    dbus_message_iter_get_basic(it, &s);
    return s;
  }

  // Filters are a list of name and pattern-list pairs, of which the first is read. With an empty
  // list the call's filter fields stay empty.
  static void read_filters(DBusMessageIter* variant, PortalCall& call) {
    DBusMessageIter list, one, patterns;
    dbus_message_iter_recurse(variant, &list);
    if (dbus_message_iter_get_arg_type(&list) != DBUS_TYPE_STRUCT) return;
    dbus_message_iter_recurse(&list, &one);
    call.filter_name = read_string(&one);
    dbus_message_iter_next(&one);
    dbus_message_iter_recurse(&one, &patterns);
    for (; dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
      DBusMessageIter pair;
      dbus_message_iter_recurse(&patterns, &pair);
      dbus_uint32_t kind = 99;
      dbus_message_iter_get_basic(&pair, &kind);
      dbus_message_iter_next(&pair);
      call.filter_patterns.emplace_back(kind, read_string(&pair));
    }
  }

  PortalCall read_call(DBusMessage* m) {
    PortalCall call;
    call.method = dbus_message_get_member(m);
    DBusMessageIter it, dict;
    dbus_message_iter_init(m, &it);
    call.parent_window = read_string(&it);
    dbus_message_iter_next(&it);
    call.title = read_string(&it);
    dbus_message_iter_next(&it);
    // The third argument is a dictionary from option names to variants, so each value is reached
    // through one more level of recursion. Options with other names are skipped.
    dbus_message_iter_recurse(&it, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
      DBusMessageIter entry, variant;
      dbus_message_iter_recurse(&dict, &entry);
      const std::string key = read_string(&entry);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &variant);
      if (key == "handle_token") call.handle_token = read_string(&variant);
      if (key == "current_name") call.current_name = read_string(&variant);
      if (key == "directory") {
        // A D-Bus boolean is 32 bits wide, so it is read into its own type; reading it straight
        // into a bool would write past it.
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(&variant, &b);
        call.directory = b;
      }
      if (key == "current_folder") {
        DBusMessageIter bytes;
        dbus_message_iter_recurse(&variant, &bytes);
        const char* data = nullptr;
        int n = 0;
        // The folder travels as bytes with a final zero, because a path need not be valid UTF-8.
        // For /home/tester/Docs that is 18 bytes, cut to 17 here.
        dbus_message_iter_get_fixed_array(&bytes, &data, &n);
        std::string folder(data, static_cast<std::size_t>(n));
        if (!folder.empty() && folder.back() == '\0') folder.pop_back();
        call.current_folder = folder;
      }
      if (key == "filters") read_filters(&variant, call);
    }
    return call;
  }

  // Answers like a portal whose user was quick: the Response signal goes
  // out before the call's reply.
  void answer(DBusMessage* m, const PortalCall& call) {
    // The request path is built from the caller's unique name without its colon and with dots
    // replaced: :1.5 becomes 1_5. The caller can work out the same path beforehand and listen on
    // it before making the call.
    std::string sender = dbus_message_get_sender(m) + 1;
    for (char& c : sender)
      if (c == '.') c = '_';
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.handle_token;
    DBusMessage* signal = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
    dbus_message_set_destination(signal, dbus_message_get_sender(m));
    DBusMessageIter args, dict, entry, variant, uris;
    dbus_message_iter_init_append(signal, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code_);
    // The result dictionary is part of the signal's signature, so it is written even when a cancel
    // or failure leaves it empty.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (code_ == 0) {
      const char* key = "uris";
      const char* uri = uri_.c_str();
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
      dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
      dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
      // Containers close in the reverse order of opening, the innermost first.
      dbus_message_iter_close_container(&variant, &uris);
      dbus_message_iter_close_container(&entry, &variant);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
    dbus_connection_send(conn_, signal, nullptr);
    // The connection holds its own reference to a queued message, so this one can be released
    // right after sending.
    dbus_message_unref(signal);
    DBusMessage* reply = dbus_message_new_method_return(m);
    const char* path = handle.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
    dbus_connection_send(conn_, reply, nullptr);
    dbus_message_unref(reply);
    dbus_connection_flush(conn_);
  }

  void serve() {
    // The wait is short so that the stop flag is checked often, and a lost connection ends the
    // loop. This call only moves bytes, so messages are taken off the queue by hand below.
    while (!stop_ && conn_ != nullptr && dbus_connection_read_write(conn_, 20)) {
      while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
            dbus_message_has_interface(m, "org.freedesktop.portal.FileChooser")) {
          const PortalCall call = read_call(m);
          {
            // The call is stored before the answer goes out, so a test whose dialog has returned
            // finds it in calls(). The lock is not held while answering.
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
          }
          answer(m, call);
        }
        dbus_message_unref(m);
      }
    }
  }

  DBusConnection* conn_ = nullptr;
  dbus_uint32_t code_;
  std::string uri_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<PortalCall> calls_;
  std::thread thread_;
};

}  // namespace rumble_kiln::state::test
