#pragma once
// The updater's shared record: where the update process stands, the last
// preferences read or written, the running AppImage and the dialog's open
// flag. One per GUI context, kept beside the kit context and found again by
// its type; the GUI thread and the workers share it through reference
// counting and guard every field with its one mutex, which is only ever held
// for short reads and writes.
//
// This header and the menu entry, texts and dialog build without the
// network code: the plug-in draws the Help menu but has no updater, and finds
// no record here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvix-kit/runtime/context.hpp"
#include "update-kit/release/appimage.hpp"
#include "update-kit/release/feed.hpp"
#include "update-kit/release/prefs.hpp"

namespace update_kit::ui {

using release::AppImageInfo;
using release::Download;
using release::Prefs;

namespace state {
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Checking {
  bool operator==(const Checking&) const = default;
};
struct UpToDate {
  bool operator==(const UpToDate&) const = default;
};
struct Available {
  Download download;
  bool operator==(const Available&) const = default;
};
struct Downloading {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const Downloading&) const = default;
};
struct Downloaded {
  Download download;
  std::string path;  // the verified file in the cache folder
  // The last failure of an installation or of revealing the file.
  std::optional<std::string> error;
  bool operator==(const Downloaded&) const = default;
};
struct Installing {
  bool operator==(const Installing&) const = default;
};
struct Done {
  bool operator==(const Done&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
struct Incomplete {
  bool operator==(const Incomplete&) const = default;
};
}  // namespace state

// The variant index is the state's number (0 idle … 9 incomplete).
using UpdateState = std::variant<state::Idle, state::Checking, state::UpToDate, state::Available, state::Downloading,
                                 state::Downloaded, state::Installing, state::Done, state::Failed, state::Incomplete>;

inline constexpr std::size_t kUpdateStateCount = std::variant_size_v<UpdateState>;

// What the dialog asks for, in the order of the user's clicks.
namespace action {
struct SetAutomatic {
  bool automatic = true;
  bool operator==(const SetAutomatic&) const = default;
};
struct CheckNow {
  bool operator==(const CheckNow&) const = default;
};
struct StartDownload {
  Download download;
  bool operator==(const StartDownload&) const = default;
};
struct Install {
  Download download;
  std::string path;
  bool operator==(const Install&) const = default;
};
struct ShowInstaller {
  std::string path;
  bool operator==(const ShowInstaller&) const = default;
};
}  // namespace action

using UpdateAction =
    std::variant<action::SetAutomatic, action::CheckNow, action::StartDownload, action::Install, action::ShowInstaller>;

struct UpdaterShared {
  // Every field below is read and written under this mutex.
  std::mutex mutex;
  std::optional<AppImageInfo> installation;
  Prefs prefs;
  UpdateState state;
  // Program constants, as the driver was first called with them.
  std::string_view product_id;
  std::string_view running_version;
  bool dialog_open = false;
  std::uint8_t platform_row = 0;  // linux-x64
};

// The context's slot for the shared record ("Website updates"); it holds one
// reference for the context's lifetime.
struct UpdaterSlot {
  static constexpr std::string_view kDebugName = "Website updates";
  std::shared_ptr<UpdaterShared> shared;
};

// A new reference to the context's record, or none before the driver's
// first frame (and always in the plug-in).
std::shared_ptr<UpdaterShared> updater_shared_find(const orvix_kit::runtime::KitContext& ctx);
// Registers the record with the context (the driver's first frame).
void updater_shared_register(orvix_kit::runtime::KitContext& ctx, std::shared_ptr<UpdaterShared> shared);

}  // namespace update_kit::ui
