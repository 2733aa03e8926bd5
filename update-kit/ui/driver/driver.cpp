/*
 * Runs the updater once per frame: it finds or creates the shared record, copies the fields it
 * needs under the mutex, may start an automatic check, and draws the open dialog from that copy.
 * The dialog's actions are carried out after drawing, and closing is handled last. Checks,
 * downloads and installs go to workers, which write their results into the same record, so a later
 * frame shows them. Saving the switch, clearing a dropped version and revealing a file run on the
 * calling thread.
 */
#include "update-kit/ui/driver/driver.hpp"

#include <openssl/ssl.h>

#include "update-kit/release/download.hpp"
#include "update-kit/release/prefs.hpp"
#include "update-kit/ui/dialog.hpp"
#include "update-kit/ui/driver/workers.hpp"
#include "update-kit/ui/texts.hpp"

namespace update_kit::ui {

namespace rt = orvix_kit::runtime;

namespace {

// What the context keeps for the driver beside the shared record.
struct DriverSlot {
  // Null when the host gave no repaint function; workers copy the pointer, so a later host leaves
  // theirs intact.
  RepaintHook repaint;
  RevealInFileManager reveal;
  // Starts with the real implementations, so it can be used even if no seams were installed.
  std::shared_ptr<const UpdaterSeams> seams = std::make_shared<const UpdaterSeams>();
};

// Workers are not waited for when the program ends, so the TLS library is
// set up here, on the GUI thread before any worker, never to tear itself
// down at exit under one that is still running.
void prepare_tls_library() {
  // A function-local static makes the call run once, however often a record is created.
  static const bool ready = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  (void)ready;
}

std::shared_ptr<UpdaterShared> create_updater_shared(rt::KitContext& ctx, const DriverSlot& slot,
                                                     std::string_view product_id, std::string_view running_version) {
  prepare_tls_library();
  auto shared = std::make_shared<UpdaterShared>();
  shared->product_id = product_id;
  shared->running_version = running_version;
  // Settles a version left pending by an earlier run before anything is shown. If one is still
  // pending afterwards, the dialog opens by itself in the incomplete state; otherwise the updater
  // starts idle and closed.
  if (auto reconciled = release::reconcile_pending_update(product_id, running_version)) {
    shared->prefs = reconciled->prefs;
    if (reconciled->cleared) release::remove_cached_download(product_id, *reconciled->cleared, 0);
    shared->dialog_open = shared->prefs.pending.has_value();
    shared->state = shared->dialog_open ? UpdateState{state::Incomplete{}} : UpdateState{state::Idle{}};
  } else {
    // With automatic off, the failed state set below cannot start an automatic check, although
    // may_check_automatically accepts it.
    shared->prefs = Prefs{false, 0, std::nullopt};
    shared->state = state::Failed{std::move(reconciled.error())};
    shared->dialog_open = false;
  }
  // The record is not registered yet, so these fields are filled without the lock.
  shared->installation = slot.seams->detect();
  shared->platform_row = 0;
  // From here updater_shared_find returns the record and later frames skip this function.
  updater_shared_register(ctx, shared);
  updater_texts_register_glyphs(ctx);
  return shared;
}

// Seconds until the next automatic check is due; 0 when it is due now (also
// when the clock stands before the last check).
std::uint64_t seconds_until_daily_check(std::uint64_t now, std::uint64_t last_check) {
  // The values are unsigned, so without this test the subtraction would wrap to a huge elapsed
  // time. Normally, last_check 1,000 and now 1,600 give kDailyCheckSeconds - 600.
  if (now < last_check) return 0;
  const std::uint64_t elapsed = now - last_check;
  return elapsed >= release::kDailyCheckSeconds ? 0 : release::kDailyCheckSeconds - elapsed;
}

// The other states are work under way or something waiting for the user, such as a found release
// or a finished download, which a new check would overwrite. A failure may be retried, but
// start_update_check has stamped last_check, so that waits for the next due time.
bool may_check_automatically(const UpdateState& s) {
  return std::holds_alternative<state::Idle>(s) || std::holds_alternative<state::UpToDate>(s) ||
         std::holds_alternative<state::Failed>(s);
}

// Takes the lock itself, so it is called outside the locked blocks.
void set_state(UpdaterShared& shared, UpdateState s) {
  std::lock_guard lock(shared.mutex);
  shared.state = std::move(s);
}

// Runs after drawing with the lock free. Where a worker is needed, the new state is stored before
// the spawn: a quick worker, or a seam that runs the job at once, would otherwise have its result
// overwritten by the busy state.
void carry_out(const WorkerEnv& env, const RevealInFileManager& reveal, const UpdateState& snapshot, UpdateAction a) {
  UpdaterShared& shared = *env.shared;
  std::visit(
      [&](auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, action::SetAutomatic>) {
          // On failure prefs keep their old value, so the switch goes on showing the earlier
          // setting.
          if (auto prefs = release::set_automatic_updates(shared.product_id, act.automatic)) {
            std::lock_guard lock(shared.mutex);
            shared.prefs = *prefs;
          } else {
            set_state(shared, state::Failed{std::move(prefs.error())});
          }
        } else if constexpr (std::is_same_v<A, action::CheckNow>) {
          start_update_check(env, false);
        } else if constexpr (std::is_same_v<A, action::StartDownload>) {
          DownloadJob job{env, act.download, {}};
          {
            std::lock_guard lock(shared.mutex);
            shared.state = state::Downloading{0, act.download.size};
            job.product_id = std::string(shared.product_id);
          }
          // The lambda owns a copy of the job, so nothing refers to this stack frame once the
          // worker runs.
          if (!env.seams->spawn([job] { run_download_worker(job); })) {
            apply_worker_outcome(env, WorkerFailure{std::string(kSpawnFailed)}, false);
          }
        } else if constexpr (std::is_same_v<A, action::Install>) {
          InstallJob job{env, act.download, act.path, std::nullopt, {}};
          {
            std::lock_guard lock(shared.mutex);
            shared.state = state::Installing{};
            job.installation = shared.installation;
            job.product_id = std::string(shared.product_id);
          }
          if (!env.seams->spawn([job] { run_install_worker(job); })) {
            // Going back to downloaded with the error keeps the file on offer, so the user can try
            // again without another download.
            apply_worker_outcome(env, UpdateState{state::Downloaded{act.download, act.path, std::string(kSpawnFailed)}},
                                 false);
          }
        } else if constexpr (std::is_same_v<A, action::ShowInstaller>) {
          auto shown = reveal_downloaded_installer(act.path, reveal);
          // The action carries just the path, so the download record comes from the snapshot the
          // dialog was drawn from. Success leaves the state as it is.
          const auto* downloaded = std::get_if<state::Downloaded>(&snapshot);
          if (!shown && downloaded != nullptr) {
            set_state(shared, state::Downloaded{downloaded->download, downloaded->path, std::move(shown.error())});
          }
        }
      },
      a);
}

}  // namespace

void updater_host_install(rt::KitContext& ctx, UpdaterHost host) {
  DriverSlot& slot = ctx.extension<DriverSlot>();
  // An empty function becomes a null pointer.
  slot.repaint = host.repaint ? std::make_shared<const std::function<void()>>(std::move(host.repaint)) : nullptr;
  slot.reveal = std::move(host.reveal);
}

void updater_seams_install(rt::KitContext& ctx, UpdaterSeams seams) {
  ctx.extension<DriverSlot>().seams = std::make_shared<const UpdaterSeams>(std::move(seams));
}

void software_update_frame(rt::Region& root, std::string_view product_id, std::string_view running_version) {
  // One window and no toolkit viewports: every frame is the root viewport's.
  rt::KitContext& ctx = root.ctx();
  const DriverSlot& slot = ctx.extension<DriverSlot>();
  std::shared_ptr<UpdaterShared> shared = updater_shared_find(ctx);
  if (!shared) shared = create_updater_shared(ctx, slot, product_id, running_version);
  // Copies the pointers, so jobs started this frame keep this host's repaint hook and these seams.
  const WorkerEnv env{shared, slot.repaint, slot.seams};

  bool automatic = false;
  std::uint64_t last_check = 0;
  bool dialog_open = false;
  std::string_view product;
  std::string_view version;
  UpdateState snapshot;
  {
    std::lock_guard lock(shared->mutex);
    product = shared->product_id;
    version = shared->running_version;
    automatic = shared->prefs.automatic;
    last_check = shared->prefs.last_check;
    dialog_open = shared->dialog_open;
    snapshot = shared->state;
  }

  // Stands before the dialog_open test, so automatic checks also run while the dialog is closed.
  if (automatic && may_check_automatically(snapshot)) {
    const std::uint64_t remaining = seconds_until_daily_check(slot.seams->now(), last_check);
    if (remaining > 0) {
      // Asks for a frame at the due time, since a window with no input might not draw one by then.
      ctx.request_repaint_after(static_cast<double>(remaining));
    } else {
      start_update_check(env, true);
      // Keeps this frame's dialog in step with the check just started; the copy was taken before
      // it.
      snapshot = state::Checking{};
    }
  }

  if (!dialog_open) return;
  const UpdateDialogResult shown =
      update_dialog_show(root, kUpdateDialogId, version, automatic, snapshot, update_texts_for_language(ctx));
  for (const UpdateAction& a : shown.actions) carry_out(env, slot.reveal, snapshot, a);
  if (!shown.closed) return;

  std::optional<std::string> dropped;
  {
    std::lock_guard lock(shared->mutex);
    shared->dialog_open = false;
    // Looks at the shared state, not the snapshot: an action carried out just above may already
    // have moved it on to checking. In other states closing just hides the dialog, and reopening
    // shows the same state.
    if (std::holds_alternative<state::Incomplete>(shared->state)) {
      shared->state = state::Idle{};
      // Takes the pending version out under the lock; the call that clears it for good follows
      // with the lock free, so workers need not wait for it.
      dropped = std::exchange(shared->prefs.pending, std::nullopt);
    }
  }
  if (dropped) {
    if (auto prefs = release::clear_pending_update(product, *dropped)) {
      std::lock_guard lock(shared->mutex);
      shared->prefs = *prefs;
    }
  }
}

UpdateFrameHook software_update_frame_hook(UpdaterHost host) {
  // The flag lives in the closure, hence mutable; the host is copied on the first call, before the
  // first frame needs it.
  return [host = std::move(host), installed = false](rt::Region& root, std::string_view product_id,
                                                     std::string_view running_version) mutable {
    if (!installed) {
      updater_host_install(root.ctx(), host);
      installed = true;
    }
    software_update_frame(root, product_id, running_version);
  };
}

}  // namespace update_kit::ui
