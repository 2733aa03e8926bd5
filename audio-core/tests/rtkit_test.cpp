// Promotion against a stand-in real-time priority service on a private
// system bus: a dbus-daemon started by the test, reached through
// DBUS_SYSTEM_BUS_ADDRESS, and a small service thread that records calls.
// The only threads here are the test's own scaffolding, and libdbus's
// internal locking reads as false reports under ThreadSanitizer, so the
// suite is left out of the sanitizer runs.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "audio-core/realtime/rtkit.hpp"

namespace audio_core {
namespace {

using namespace std::chrono_literals;

// One method call as the mock saw it. A property read has the property name joined to the member,
// as in "Get:RTTimeUSecMax", and leaves args empty because string arguments are not recorded.
struct RecordedCall {
  std::string member;
  std::vector<std::uint64_t> args;  // integer arguments in order
};

// Owns the service name on the test bus, answers calls from a thread of its own and keeps a log of
// them. The test steers it through the two atomics and reads the log through calls(). It can be
// started only once, since stop_ is not reset.
class MockRealtimeKit {
 public:
  // Returned for RTTimeUSecMax in microseconds. It is loaded afresh for each read, so a test can
  // change it between two promotions.
  std::atomic<std::int64_t> rttime_max{200000};
  std::atomic<bool> refuse{false};

  // The service's connection lives on its own thread from start to end, as
  // libdbus expects of a connection no other thread touches.
  void start() {
    // The promise carries the outcome of claiming the name back to the test thread. Waiting on it
    // means no test body can call the service before it is reachable.
    std::promise<bool> ready;
    auto registered = ready.get_future();
    thread_ = std::thread([this, &ready] {
      DBusError err;
      dbus_error_init(&err);
      conn_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
      const bool owner =
          conn_ != nullptr && dbus_bus_request_name(conn_, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                                    &err) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
      dbus_error_free(&err);
      ready.set_value(owner);
      if (!owner) return;
      // libdbus by default ends the whole process when a bus connection obtained this way drops,
      // which would take the test run down with it.
      dbus_connection_set_exit_on_disconnect(conn_, FALSE);
      serve();
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
      conn_ = nullptr;
    });
    ASSERT_TRUE(registered.get()) << "could not own the service name on the test bus";
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Hands out a copy made under the lock, so the test can inspect it while the service thread goes
  // on appending.
  std::vector<RecordedCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void serve() {
    while (!stop_) {
      // The 20 ms timeout bounds how long an idle service takes to notice stop_. The inner loop
      // then drains all complete messages before reading again.
      dbus_connection_read_write(conn_, 20);
      while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
        handle(msg);
        dbus_message_unref(msg);
      }
    }
  }
  void handle(DBusMessage* msg) {
    // The bus also delivers signals and replies to a connection, for example about name ownership.
    // Only method calls are logged and answered.
    if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    const std::string member = dbus_message_get_member(msg);
    RecordedCall call{member, {}};
    DBusMessage* reply = nullptr;
    DBusMessageIter it;
    // Init returns false for a message without arguments, which is why the do-while body can read
    // the first one unchecked. Both integer widths are widened to 64 bits so that a test can
    // compare them in one vector.
    if (dbus_message_iter_init(msg, &it)) {
      do {
        const int t = dbus_message_iter_get_arg_type(&it);
        if (t == DBUS_TYPE_UINT64) {
          dbus_uint64_t v;
          dbus_message_iter_get_basic(&it, &v);
          call.args.push_back(v);
        } else if (t == DBUS_TYPE_UINT32) {
          dbus_uint32_t v;
          dbus_message_iter_get_basic(&it, &v);
          call.args.push_back(v);
        }
      } while (dbus_message_iter_next(&it));
    }
    if (member == "Get") {
      const char* iface = nullptr;
      const char* prop = nullptr;
      dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
      call.member += std::string(":") + (prop ? prop : "");
      reply = dbus_message_new_method_return(msg);
      DBusMessageIter out, var;
      dbus_message_iter_init_append(reply, &out);
      // A property value travels inside a variant whose signature must match the type appended:
      // "x" for the 64-bit limit, "i" for the 32-bit one. Any property other than RTTimeUSecMax is
      // answered with 20.
      if (prop && std::strcmp(prop, "RTTimeUSecMax") == 0) {
        dbus_int64_t v = rttime_max.load();
        dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "x", &var);
        dbus_message_iter_append_basic(&var, DBUS_TYPE_INT64, &v);
      } else {
        dbus_int32_t v = 20;
        dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "i", &var);
        dbus_message_iter_append_basic(&var, DBUS_TYPE_INT32, &v);
      }
      dbus_message_iter_close_container(&out, &var);
    } else if (refuse) {
      // Property reads are handled before this branch, so with refuse set the limits can still be
      // read and only the calls after them are denied.
      reply = dbus_message_new_error(msg, "org.freedesktop.DBus.Error.AccessDenied", "not allowed");
    } else {
      reply = dbus_message_new_method_return(msg);
    }
    {
      // The call is logged before its reply goes out. A caller that has its reply is therefore
      // sure to find the call in calls().
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    dbus_connection_send(conn_, reply, nullptr);
    dbus_connection_flush(conn_);
    dbus_message_unref(reply);
  }

  DBusConnection* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<RecordedCall> calls_;
};

// Gives each test a bus of its own in a fresh temporary directory. The mock is not started here,
// so a test can also look at a bus on which nobody owns the service name.
class RealtimeKitService : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves daemon_ at -1 and dir_ empty. TearDown still runs after it, hence its
    // checks on both.
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    char tmpl[] = "/tmp/rk-bus-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const auto socket = dir_ / "bus";
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path="
        << socket.string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
           "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    daemon_ = fork();
    if (daemon_ == 0) {
      // The bus dies with the test process and never holds the test's
      // output open, whatever way the test ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      const std::string conf = "--config-file=" + (dir_ / "bus.conf").string();
      execl("/usr/bin/dbus-daemon", "dbus-daemon", conf.c_str(), "--nofork", "--nopidfile", nullptr);
      // Reached only if exec failed. _exit keeps the forked child from running the exit handlers
      // and flushing the buffers it copied from the test.
      _exit(127);
    }
    // The daemon creates the socket once it listens, so its appearance is the sign of readiness.
    // The wait ends after 200 polls of 10 ms, about two seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(socket));
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
  }
  void TearDown() override {
    // The mock stops first, so that it closes its connection while the daemon is still running.
    mock_.stop();
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  AudioThreadIdentity this_thread() {
    AudioThreadIdentity id;
    id.kernel_tid = static_cast<pid_t>(syscall(SYS_gettid));
    id.handle = pthread_self();
    id.pid = getpid();
    return id;
  }

  std::filesystem::path dir_;
  pid_t daemon_ = -1;
  MockRealtimeKit mock_;
};

TEST_F(RealtimeKitService, reads_the_limits_sets_the_rttime_and_asks_for_priority_ten) {
  mock_.start();
  const auto id = this_thread();
  auto promoted = promote_audio_thread(id, 256, 48000);
  ASSERT_TRUE(promoted) << promoted.error();
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  // 256 * 1,000,000 / 48000 is 5333.3, cut to 5333 microseconds. That is below the 200000 the mock
  // allows, so the cap plays no part.
  EXPECT_EQ(limit.rlim_cur, 5333u);  // 256 frames at 48 kHz
  EXPECT_EQ(limit.rlim_max, 5333u);
  auto calls = mock_.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].member, "Get:MaxRealtimePriority");
  EXPECT_EQ(calls[1].member, "Get:RTTimeUSecMax");
  EXPECT_EQ(calls[2].member, "MakeThreadRealtime");
  EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{static_cast<std::uint64_t>(id.kernel_tid), 10}));

  // Another process's thread goes through the call that names the process;
  // the limit never exceeds what the service allows.
  mock_.rttime_max = 1000;
  AudioThreadIdentity other = id;
  // No such process has to exist, because the mock only records the numbers. 4096 frames would
  // give 85333 microseconds, so this promotion also shows the cap of 1000 at work.
  other.pid = id.pid + 1;
  ASSERT_TRUE(promote_audio_thread(other, 4096, 48000));
  getrlimit(RLIMIT_RTTIME, &limit);
  EXPECT_EQ(limit.rlim_cur, 1000u);
  calls = mock_.calls();
  EXPECT_EQ(calls.back().member, "MakeThreadRealtimeWithPID");
  EXPECT_EQ(calls.back().args, (std::vector<std::uint64_t>{static_cast<std::uint64_t>(other.pid),
                                                           static_cast<std::uint64_t>(id.kernel_tid), 10}));
}

TEST_F(RealtimeKitService, refusals_and_a_missing_service_come_back_as_reasons) {
  // No service owns the name yet.
  auto missing = promote_audio_thread(this_thread(), 256, 48000);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  mock_.start();
  mock_.refuse = true;
  auto refused = promote_audio_thread(this_thread(), 256, 48000);
  ASSERT_FALSE(refused);
  // The reason is the message text of the D-Bus error, not its name.
  EXPECT_EQ(refused.error(), "not allowed");
}

TEST(RealtimeLimits, rttime_is_one_buffer_capped_by_the_service) {
  EXPECT_EQ(realtime_rttime_usec(256, 48000, 200000), 5333u);
  EXPECT_EQ(realtime_rttime_usec(0, 48000, 200000), 50000u);  // no buffer size: 50 ms
  // One second of audio is 1,000,000 microseconds, so the service's maximum wins. The next case,
  // 128 frames at 8000 Hz, stays under it with 16000.
  EXPECT_EQ(realtime_rttime_usec(48000, 48000, 200000), 200000u);
  EXPECT_EQ(realtime_rttime_usec(128, 8000, 200000), 16000u);
}

}  // namespace
}  // namespace audio_core
