#include "rumble-kiln/state/saver/settings_saver.hpp"

#include <pthread.h>

#include <system_error>

#include "rumble-kiln/state/settings_file.hpp"

namespace rumble_kiln::state {

SettingsWriter settings_file_writer() {
  return [](const StoredSettings& settings) -> rk::expected<void, std::string> {
    auto saved = save_settings_file(settings);
    if (!saved) return rk::unexpected(engine::domain::preset::fmt_preset_error(saved.error()));
    return {};
  };
}

SettingsSaver::SettingsSaver(SettingsWriter writer) : writer_(std::move(writer)) {}

SettingsSaver::~SettingsSaver() { stop(); }

std::optional<std::string> SettingsSaver::submit(const StoredSettings& settings) {
  if (!shared_) {
    auto shared = std::make_shared<Shared>();
    try {
      thread_ = std::thread(worker_loop, shared, writer_);
    } catch (const std::system_error& e) {
      return std::string(e.what());
    }
    shared_ = std::move(shared);
  }
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->worker_gone || shared_->requests.size() < kSaveRequestCapacity; });
  if (shared_->worker_gone) return std::string("sending on a closed channel");
  shared_->requests.push_back(settings);
  shared_->changed.notify_all();
  return std::nullopt;
}

std::optional<std::string> SettingsSaver::try_take_error() {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  if (shared_->errors.empty()) return std::nullopt;
  std::string e = std::move(shared_->errors.front());
  shared_->errors.pop_front();
  shared_->changed.notify_all();
  return e;
}

void SettingsSaver::stop() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->errors_closed = true;
    shared_->requests_closed = true;
    shared_->changed.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  shared_.reset();
}

void SettingsSaver::worker_loop(std::shared_ptr<Shared> shared, SettingsWriter writer) {
  pthread_setname_np(pthread_self(), kSaveThreadName);
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return !shared->requests.empty() || shared->requests_closed; });
    if (shared->requests.empty()) break;
    // Only the newest of the waiting requests is written.
    StoredSettings newest = std::move(shared->requests.back());
    shared->requests.clear();
    shared->changed.notify_all();
    lock.unlock();
    auto written = writer(newest);
    lock.lock();
    if (!written) {
      shared->changed.wait(lock, [&] { return shared->errors_closed || shared->errors.size() < kSaveErrorCapacity; });
      if (!shared->errors_closed) shared->errors.push_back(std::move(written.error()));
    }
  }
  shared->worker_gone = true;
  shared->changed.notify_all();
}

}  // namespace rumble_kiln::state
