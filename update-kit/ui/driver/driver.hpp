#pragma once
// The updater's per-frame driver in the standalone program: it creates the
// shared record on the first frame (reconciling a pending version, detecting
// the running AppImage), starts the daily automatic check, draws the update
// dialog while it is open, turns the dialog's actions into work on worker
// threads and closes the dialog. GUI thread only, except where noted.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "update-kit/ui/updater_state.hpp"

namespace update_kit::ui {

// Reveals a file in the desktop's file manager; success once the helper has
// started, or the system's error text.
using RevealInFileManager = std::function<rk::expected<void, std::string>(const std::filesystem::path&)>;

// What the program lends the updater. `repaint` is called from any thread,
// must not block and must do nothing once the window is gone (workers are
// not waited for at exit).
struct UpdaterHost {
  std::function<void()> repaint;
  RevealInFileManager reveal;
};

// Before the first frame (or at any time; later frames use the new host).
void updater_host_install(orvix_kit::runtime::KitContext& ctx, UpdaterHost host);

// The last step of every frame of the standalone program, with its product
// id and running version (program constants: they are kept as given).
void software_update_frame(orvix_kit::runtime::Region& root, std::string_view product_id,
                           std::string_view running_version);

// software_update_frame with the host installed on its first call: what the
// program sets as its frame hook.
using UpdateFrameHook = std::function<void(orvix_kit::runtime::Region& root, std::string_view product_id,
                                           std::string_view running_version)>;
UpdateFrameHook software_update_frame_hook(UpdaterHost host);

// A worker's result: a new state, or a failure text.
struct WorkerFailure {
  std::string text;
};
using WorkerOutcome = std::variant<UpdateState, WorkerFailure>;

inline constexpr std::string_view kSpawnFailed = "failed to spawn thread";

// Reveals the downloaded installer at `path` in the file manager.
rk::expected<void, std::string> reveal_downloaded_installer(const std::filesystem::path& path,
                                                            const RevealInFileManager& reveal);

// Verifies the downloaded file and replaces the running AppImage with it.
rk::expected<void, std::string> install_downloaded_update(const std::optional<AppImageInfo>& installation,
                                                          const std::filesystem::path& path, const Download& record);

}  // namespace update_kit::ui
