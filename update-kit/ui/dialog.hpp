#pragma once
// The update dialog: one kit modal that shows where the update process
// stands (a snapshot of the shared state taken by the driver this frame) and
// offers the one next step that fits. It never touches the shared record:
// what the user asks for comes back as actions, closing as a flag.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/components/modal_dialog.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "update-kit/ui/texts.hpp"
#include "update-kit/ui/updater_state.hpp"

namespace update_kit::ui {

// The dialog's id: the toolkit's id hash of its fixed name.
inline constexpr orvix_kit::runtime::KitId kUpdateDialogId = orvix_kit::runtime::kit_id("velmora.website.update");
inline constexpr std::string_view kCalloutDismissLabel = "Dismiss";
inline constexpr float kUpdateDialogWidth = 420.0f;

struct UpdateDialogResult {
  std::vector<UpdateAction> actions;  // in the order the user caused them
  bool closed = false;
};

// Draws the dialog for this frame. `automatic` is the in-memory preference.
UpdateDialogResult update_dialog_show(orvix_kit::runtime::Region& root, orvix_kit::runtime::KitId id,
                                      std::string_view running_version, bool automatic, const UpdateState& snapshot,
                                      const UpdaterTexts& texts);

// The modal's body (the state's block, the rule and the automatic row) and
// its footer row (the state's main button at the right, Close to its left),
// each drawn from the top of its region; they return the height used and add
// the actions of the user's clicks.
float update_dialog_body(orvix_kit::runtime::Region& body, orvix_kit::runtime::KitId id,
                         std::string_view running_version, bool automatic, const UpdateState& snapshot,
                         const UpdaterTexts& texts, std::vector<UpdateAction>& actions);
float update_dialog_footer(orvix_kit::runtime::Region& footer, const UpdateState& snapshot, const UpdaterTexts& texts,
                           std::string_view close_label, std::vector<UpdateAction>& actions, bool& close_clicked);

// The modal's description for a state: title, the kit's Close in the active
// language, "v" and the version below the title, width 420, the header icon
// and tone of the state. The texts are borrowed: they must outlive the
// description.
orvix_kit::components::ModalSpec update_dialog_modal(orvix_kit::runtime::KitContext& ctx, orvix_kit::runtime::KitId id,
                                                     std::string_view subtitle, const UpdateState& snapshot,
                                                     const UpdaterTexts& texts);

struct HeaderLook {
  std::uint8_t icon = 209;
  std::uint8_t tone = 1;  // 0 neutral, 1 accent, 2 success, 3 warning, 4 danger
};
HeaderLook update_dialog_header(const UpdateState& snapshot);

// "v0.1.5".
std::string version_label(std::string_view version);
// Bytes ÷ 1,000,000 with one decimal and " MB": "123.5 MB".
std::string megabytes_text(std::uint64_t bytes);
// "12.3 / 45.6 MB".
std::string download_progress_text(std::uint64_t done, std::uint64_t total);
// done ÷ total within 0..1; 0 when total is 0.
float download_fraction(std::uint64_t done, std::uint64_t total);

}  // namespace update_kit::ui
