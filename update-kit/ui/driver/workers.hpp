#pragma once
// The driver's three workers and the steps they share with it. Every worker
// holds only reference-counted state (the shared record, the repaint hook,
// the seams), so one still running when the program ends touches nothing
// that has gone.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update-kit/ui/driver/driver.hpp"
#include "update-kit/ui/driver/driver_seams.hpp"

namespace update_kit::ui {

using RepaintHook = std::shared_ptr<const std::function<void()>>;

struct WorkerEnv {
  std::shared_ptr<UpdaterShared> shared;
  RepaintHook repaint;
  std::shared_ptr<const UpdaterSeams> seams;
  void request_repaint() const {
    if (repaint && *repaint) (*repaint)();
  }
};

struct CheckJob {
  WorkerEnv env;
  std::string product_id;
  std::string running_version;
  std::uint8_t platform_row = 0;
  bool automatic = false;
};

struct DownloadJob {
  WorkerEnv env;
  Download download;
  std::string product_id;
};

struct InstallJob {
  WorkerEnv env;
  Download download;
  std::string path;
  std::optional<AppImageInfo> installation;
  std::string product_id;
};

void run_check_worker(CheckJob job);
void run_download_worker(DownloadJob job);
void run_install_worker(InstallJob job);

// Stores a worker's result (an up-to-date result first clears a pending
// version) and asks for a repaint. `automatic` is true only for the result
// of an automatic check: a release it finds opens the dialog.
void apply_worker_outcome(const WorkerEnv& env, WorkerOutcome outcome, bool automatic);

// Moves the state to checking (last_check := now, in memory only) and starts
// the check worker.
void start_update_check(const WorkerEnv& env, bool automatic);

}  // namespace update_kit::ui
