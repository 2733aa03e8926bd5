#include "audio-core/realtime/rtkit.hpp"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace audio_core {

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";

struct DbusError {
  DbusError() { dbus_error_init(&e); }
  ~DbusError() { dbus_error_free(&e); }
  std::string text() const { return e.message ? e.message : (e.name ? e.name : "unknown D-Bus error"); }
  DBusError e;
};

struct ConnectionCloser {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

rk::expected<Message, std::string> call(DBusConnection* bus, Message msg) {
  DbusError err;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, msg.get(), kRealtimeCallTimeoutMs, &err.e);
  if (!reply) return rk::unexpected(err.text());
  Message r(reply);
  if (dbus_set_error_from_message(&err.e, r.get())) return rk::unexpected(err.text());
  return r;
}

// Properties.Get of an integer property (int32 or int64 in a variant).
rk::expected<std::int64_t, std::string> get_int_property(DBusConnection* bus, const char* name) {
  Message msg(dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get"));
  if (!msg) return rk::unexpected(std::string("out of memory"));
  const char* iface = kService;
  dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  auto reply = call(bus, std::move(msg));
  if (!reply) return rk::unexpected(reply.error());
  DBusMessageIter it, variant;
  if (!dbus_message_iter_init(reply->get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
    return rk::unexpected(fmt::format("malformed reply for {}", name));
  dbus_message_iter_recurse(&it, &variant);
  switch (dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_INT32: {
      dbus_int32_t v = 0;
      dbus_message_iter_get_basic(&variant, &v);
      return v;
    }
    case DBUS_TYPE_INT64: {
      dbus_int64_t v = 0;
      dbus_message_iter_get_basic(&variant, &v);
      return v;
    }
    default: return rk::unexpected(fmt::format("malformed reply for {}", name));
  }
}

}  // namespace

std::uint64_t realtime_rttime_usec(std::uint32_t buffer_frames, std::uint32_t sample_rate,
                                   std::int64_t service_max_usec) {
  const std::uint64_t rate = sample_rate == 0 ? 1 : sample_rate;
  const std::uint64_t frames = buffer_frames == 0 ? rate / 20 : buffer_frames;
  std::uint64_t usec = frames * 1'000'000ull / rate;
  if (service_max_usec >= 0) usec = std::min<std::uint64_t>(usec, static_cast<std::uint64_t>(service_max_usec));
  return usec;
}

rk::expected<void, std::string> promote_audio_thread(const AudioThreadIdentity& thread, std::uint32_t buffer_frames,
                                                     std::uint32_t sample_rate) {
  DbusError err;
  DBusConnection* raw = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err.e);
  if (!raw) return rk::unexpected(err.text());
  dbus_connection_set_exit_on_disconnect(raw, FALSE);
  std::unique_ptr<DBusConnection, ConnectionCloser> bus(raw);

  auto max_priority = get_int_property(bus.get(), "MaxRealtimePriority");
  if (!max_priority) return rk::unexpected(max_priority.error());
  auto max_rttime = get_int_property(bus.get(), "RTTimeUSecMax");
  if (!max_rttime) return rk::unexpected(max_rttime.error());

  const std::uint64_t usec = realtime_rttime_usec(buffer_frames, sample_rate, *max_rttime);
  rlimit limit{static_cast<rlim_t>(usec), static_cast<rlim_t>(usec)};
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
    return rk::unexpected(fmt::format("could not limit RLIMIT_RTTIME: {}", std::strerror(errno)));

  const bool own_process = thread.pid == getpid();
  Message msg(dbus_message_new_method_call(kService, kPath, kService,
                                           own_process ? "MakeThreadRealtime" : "MakeThreadRealtimeWithPID"));
  if (!msg) return rk::unexpected(std::string("out of memory"));
  dbus_uint64_t pid = static_cast<dbus_uint64_t>(thread.pid);
  dbus_uint64_t tid = static_cast<dbus_uint64_t>(thread.kernel_tid);
  dbus_uint32_t priority = kRealtimePriority;
  if (own_process) {
    dbus_message_append_args(msg.get(), DBUS_TYPE_UINT64, &tid, DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID);
  } else {
    dbus_message_append_args(msg.get(), DBUS_TYPE_UINT64, &pid, DBUS_TYPE_UINT64, &tid, DBUS_TYPE_UINT32, &priority,
                             DBUS_TYPE_INVALID);
  }
  auto reply = call(bus.get(), std::move(msg));
  if (!reply) return rk::unexpected(reply.error());
  return {};
}

rk::expected<void, std::string> demote_audio_thread(const AudioThreadIdentity& thread) {
  sched_param param{};
  param.sched_priority = 0;
  const int rc = pthread_setschedparam(thread.handle, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
  if (rc != 0) return rk::unexpected(std::string(std::strerror(rc)));
  return {};
}

}  // namespace audio_core
