#pragma once
// The background writer of settings.json: a lazily started thread
// "rumble-settings" that drains a bounded queue of whole settings copies and
// writes only the newest. GUI thread: submit, poll errors, stop.
//
// Stopping closes the error channel first (so a worker blocked on a full
// error channel lets go), then closes the request channel and joins the
// thread: every request sent before the stop is written.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/expected.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::state {

inline constexpr std::size_t kSaveRequestCapacity = 32;
inline constexpr std::size_t kSaveErrorCapacity = 8;
inline constexpr const char* kSaveThreadName = "rumble-settings";

// Writes one settings record; the error is its finished sentence.
using SettingsWriter = std::function<rk::expected<void, std::string>(const StoredSettings&)>;
// save_settings_file with the error's display text.
SettingsWriter settings_file_writer();

class SettingsSaver {
 public:
  explicit SettingsSaver(SettingsWriter writer = settings_file_writer());
  ~SettingsSaver();
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  // Starts the worker when needed and queues a copy (waiting while 32 are
  // queued). The error sentence when the worker cannot be started or is gone.
  std::optional<std::string> submit(const StoredSettings& settings);
  // At most one waiting error sentence, without waiting.
  std::optional<std::string> try_take_error();
  void stop();
  bool started() const { return shared_ != nullptr; }
  const SettingsWriter& writer() const { return writer_; }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<StoredSettings> requests;
    std::deque<std::string> errors;
    bool requests_closed = false;
    bool errors_closed = false;
    bool worker_gone = false;
  };
  static void worker_loop(std::shared_ptr<Shared> shared, SettingsWriter writer);

  SettingsWriter writer_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace rumble_kiln::state
