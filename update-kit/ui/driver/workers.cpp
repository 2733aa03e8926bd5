/*
 * Does the updater's slow work away from the GUI thread and brings the results back. A job is
 * filled under the lock, handed to the spawn seam and run by its worker, which calls the release
 * functions and seams with the lock free. The check, download and install workers all end in
 * apply_worker_outcome, which stores the new state and asks for a repaint. A job that cannot be
 * spawned ends there too, so the state does not stay busy.
 */
#include "update-kit/ui/driver/workers.hpp"

#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "update-kit/release/os_file.hpp"

namespace update_kit::ui {

namespace {

// Download progress lands in the shared record as the downloading state.
class SharedProgressSink final : public release::DownloadProgressSink {
 public:
  explicit SharedProgressSink(const WorkerEnv& env) : env_(env) {}
  // Runs during the download, so the lock is held just for the store and the GUI can read between
  // two reports.
  void publish_download_progress(std::uint64_t done, std::uint64_t total) override {
    std::lock_guard lock(env_.shared->mutex);
    env_.shared->state = state::Downloading{done, total};
  }
  void request_repaint() override { env_.request_repaint(); }

 private:
  // A reference, so the sink must not outlive the job; run_download_worker keeps both for the
  // length of the download.
  const WorkerEnv& env_;
};

WorkerOutcome check_outcome(release::ReleaseCheckResult result) {
  if (std::holds_alternative<release::NoUpdate>(result)) return UpdateState{state::UpToDate{}};
  if (auto* update = std::get_if<release::UpdateAvailable>(&result)) {
    return UpdateState{state::Available{std::move(update->download)}};
  }
  // Whatever is neither of the two results above is taken to be a failure; std::get would throw
  // otherwise.
  return WorkerFailure{std::move(std::get<release::CheckFailure>(result).text)};
}

}  // namespace

bool spawn_detached_worker(std::function<void()> job) {
  try {
    // The std::thread constructor throws when the system cannot start a thread. An exception
    // leaving the job itself is not caught here and would end the program.
    std::thread(std::move(job)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void run_check_worker(CheckJob job) {
  // The lambda lets each early return still reach the single apply_worker_outcome below.
  const auto outcome = [&]() -> WorkerOutcome {
    auto permission = release::begin_update_check(job.product_id, job.automatic);
    if (!permission) return WorkerFailure{std::move(permission.error())};
    {
      std::lock_guard lock(job.env.shared->mutex);
      // Stored even when the check may not run, so the GUI sees the preferences this call
      // returned.
      job.env.shared->prefs = permission->prefs;
    }
    // A refused check is no error: the state goes quietly from checking back to idle.
    if (!permission->may_run) return UpdateState{state::Idle{}};
    return check_outcome(job.env.seams->check(job.product_id, job.running_version, job.platform_row));
  }();
  apply_worker_outcome(job.env, outcome, job.automatic);
}

void run_download_worker(DownloadJob job) {
  SharedProgressSink sink(job.env);
  release::DownloadProgress progress;
  // Starts from the size in the release record, so progress has a total before the first byte.
  progress.total = job.download.size;
  progress.last_publication = std::chrono::steady_clock::now();
  progress.sink = &sink;
  auto path = job.env.seams->download(job.product_id, job.download, progress);
  // The empty last field means no install error yet.
  WorkerOutcome outcome = path ? WorkerOutcome{UpdateState{state::Downloaded{job.download, path->string(), {}}}}
                               : WorkerOutcome{WorkerFailure{std::move(path.error())}};
  apply_worker_outcome(job.env, std::move(outcome), false);
}

// The file is verified first, so a damaged download is reported even when no running AppImage was
// detected. Both tests must pass before the install seam is called.
rk::expected<void, std::string> install_with(const UpdaterSeams& seams, const std::optional<AppImageInfo>& installation,
                                             const std::filesystem::path& path, const Download& record) {
  if (!release::verify_downloaded_file(path, record)) {
    return rk::unexpected(std::string(release::kSavedInstallerFailedVerification));
  }
  if (!installation) return rk::unexpected(std::string(release::kRunInstalledAppImage));
  return seams.install(*installation, path, record);
}

rk::expected<void, std::string> install_downloaded_update(const std::optional<AppImageInfo>& installation,
                                                          const std::filesystem::path& path, const Download& record) {
  // Fresh seams hold the real functions, so this path ignores installed fakes.
  return install_with(UpdaterSeams{}, installation, path, record);
}

void run_install_worker(InstallJob job) {
  rk::expected<void, std::string> result;
  // The version is recorded as pending before the install. If the program ends halfway, the next
  // start finds it and can show the update as incomplete. If recording fails, nothing is
  // installed.
  if (auto pending = release::set_pending_update(job.product_id, job.download.version); !pending) {
    result = rk::unexpected(std::move(pending.error()));
  } else {
    result = install_with(*job.env.seams, job.installation, job.path, job.download);
  }
  WorkerOutcome outcome = UpdateState{state::Done{}};
  // A failed install must not look interrupted at the next start, so the pending mark is taken
  // back. The result of that is ignored, and the state returns to downloaded with the error, ready
  // for another try. After a success the mark stays for the next start to reconcile.
  if (!result) {
    (void)release::clear_pending_update(job.product_id, job.download.version);
    outcome = UpdateState{state::Downloaded{job.download, job.path, std::optional<std::string>(result.error())}};
  }
  apply_worker_outcome(job.env, std::move(outcome), false);
}

void apply_worker_outcome(const WorkerEnv& env, WorkerOutcome outcome, bool automatic) {
  UpdaterShared& shared = *env.shared;
  const auto* new_state = std::get_if<UpdateState>(&outcome);
  // Being up to date means a pending version has no more use. It is copied under the lock, cleared
  // with the lock free and the new preferences stored under it again; if clearing fails, the old
  // ones stay and the state still becomes up to date.
  if (new_state != nullptr && std::holds_alternative<state::UpToDate>(*new_state)) {
    std::optional<std::string> pending;
    std::string_view product;
    {
      std::lock_guard lock(shared.mutex);
      pending = shared.prefs.pending;
      product = shared.product_id;
    }
    if (pending) {
      if (auto prefs = release::clear_pending_update(product, *pending)) {
        std::lock_guard lock(shared.mutex);
        shared.prefs = *prefs;
      }
    }
  }
  {
    std::lock_guard lock(shared.mutex);
    if (auto* failure = std::get_if<WorkerFailure>(&outcome)) {
      shared.state = state::Failed{std::move(failure->text)};
    } else {
      UpdateState& s = std::get<UpdateState>(outcome);
      // The preference is read again because the user may have switched it off while the check
      // ran. A failed automatic check leaves the dialog as it was.
      if (automatic && shared.prefs.automatic && std::holds_alternative<state::Available>(s)) {
        shared.dialog_open = true;
      }
      shared.state = std::move(s);
    }
  }
  // Called after the lock is released, so the host's function does not run while the record is
  // locked.
  env.request_repaint();
}

void start_update_check(const WorkerEnv& env, bool automatic) {
  CheckJob job{env, {}, {}, 0, automatic};
  {
    std::lock_guard lock(env.shared->mutex);
    env.shared->state = state::Checking{};
    // Stamped at once, so a check that fails is not due again on the next frame.
    env.shared->prefs.last_check = env.seams->now();
    // The job gets its own strings in place of the record's views.
    job.product_id = std::string(env.shared->product_id);
    job.running_version = std::string(env.shared->running_version);
    job.platform_row = env.shared->platform_row;
  }
  if (!env.seams->spawn([job] { run_check_worker(job); })) {
    apply_worker_outcome(env, WorkerFailure{std::string(kSpawnFailed)}, automatic);
  }
}

rk::expected<void, std::string> reveal_downloaded_installer(const std::filesystem::path& path,
                                                            const RevealInFileManager& reveal) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes the tests below.
  if (::stat(path.c_str(), &st) != 0) {
    return rk::unexpected(fmt::format("desktop delivery path does not exist: {}", path.string()));
  }
  if (!S_ISREG(st.st_mode)) {
    return rk::unexpected(fmt::format("desktop delivery path is not a file: {}", path.string()));
  }
  std::error_code ec;
  // The file manager gets the resolved absolute path, and later messages name that one.
  const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) {
    return rk::unexpected(fmt::format("could not resolve desktop delivery path {}: {}", path.string(),
                                      release::os_error_text(ec.value())));
  }
  // Without a host function the user gets the system's text for an unsupported call.
  if (!reveal) {
    return rk::unexpected(
        fmt::format("could not reveal desktop delivery {}: {}", canonical.string(), release::os_error_text(ENOSYS)));
  }
  if (auto shown = reveal(canonical); !shown) {
    return rk::unexpected(fmt::format("could not reveal desktop delivery {}: {}", canonical.string(), shown.error()));
  }
  return {};
}

}  // namespace update_kit::ui
