#pragma once
// What views ask of the application: one small value per intention, queued
// during a frame and applied once after its final pass. Payload modules are
// ModuleKind bytes (16 = none where a payload allows it).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rumble-kiln-engine/domain/parameter/address.hpp"

namespace rumble_kiln::application {

inline constexpr std::uint8_t kNoModule = 16;

using engine::domain::parameter::ParamAddress;

struct VoiceRequest {
  std::string name;
  bool user = false;
  bool operator==(const VoiceRequest&) const = default;
};

namespace action {
struct SelectModule {
  std::uint8_t module = kNoModule;
};
struct SetModuleEnabled {
  bool on = false;
  std::uint8_t module = 0;
};
struct AddModule {
  std::uint8_t module = 0;
};
struct RemoveModule {
  std::uint8_t module = 0;
};
struct MoveModule {
  std::uint8_t module = 0;
  std::size_t index = 0;
};
struct SwapModules {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
};
struct SetControl {
  std::uint8_t module = 0;
  std::size_t index = 0;
  float value = 0.0f;
};
struct ResetModule {
  std::uint8_t module = 0;
};
struct ResetRack {};
struct BeginEdit {
  ParamAddress address{};
};
struct EndEdit {
  ParamAddress address{};
};
struct SetMasterLevel {
  float level_db = 0.0f;
};
struct SetLimiter {
  bool on = false;
};
struct SetGuardMode {
  std::uint8_t mode = 0;
};
struct SetGuardParam {
  std::uint8_t control = 0;
  float position = 0.0f;
};
struct ToggleBypass {};
struct SwapAB {};
struct CopySlot {};
struct ToggleDemoRiff {};
struct SetMonitor {
  std::uint8_t mode = 0;
};
struct SetTunerOpen {
  bool open = false;
};
struct SetSettingsOpen {
  bool open = false;
};
struct SetSaveSheetOpen {
  bool open = false;
};
struct OpenSaveVoice {};
struct SaveVoice {};
struct SetVoiceNameDraft {
  std::string text;
};
struct LoadVoice {
  VoiceRequest request;
};
struct SaveVoiceAs {
  std::string name;
};
struct RequestDeleteVoice {
  std::string name;
};
struct ImportVoice {};
struct ExportVoice {};
struct ConfirmPrompt {};
struct CancelPrompt {};
struct DiscardAndQuit {};
struct RequestQuit {};
struct SetAboutOpen {
  bool open = false;
};
struct OpenPresetsFolder {};
struct ExportVst3Bundle {};
struct SetInputDevice {
  std::optional<std::string> name;
};
struct SetOutputDevice {
  std::optional<std::string> name;
};
struct SetSampleRate {
  std::uint32_t rate_hz = 0;
};
struct SetBufferFrames {
  std::uint32_t frames = 0;
};
struct RestartAudio {};
struct Undo {};
struct Redo {};
struct SetAppearance {
  std::uint32_t appearance = 0;
};
// Ends a list of produced actions.
struct End {};
}  // namespace action

// In tag order; tags 31..33 are unused, so tag = index for 0..30 and
// index + 3 from ConfirmPrompt on.
using Action =
    std::variant<action::SelectModule, action::SetModuleEnabled, action::AddModule, action::RemoveModule,
                 action::MoveModule, action::SwapModules, action::SetControl, action::ResetModule, action::ResetRack,
                 action::BeginEdit, action::EndEdit, action::SetMasterLevel, action::SetLimiter, action::SetGuardMode,
                 action::SetGuardParam, action::ToggleBypass, action::SwapAB, action::CopySlot, action::ToggleDemoRiff,
                 action::SetMonitor, action::SetTunerOpen, action::SetSettingsOpen, action::SetSaveSheetOpen,
                 action::OpenSaveVoice, action::SaveVoice, action::SetVoiceNameDraft, action::LoadVoice,
                 action::SaveVoiceAs, action::RequestDeleteVoice, action::ImportVoice, action::ExportVoice,
                 action::ConfirmPrompt, action::CancelPrompt, action::DiscardAndQuit, action::RequestQuit,
                 action::SetAboutOpen, action::OpenPresetsFolder, action::ExportVst3Bundle, action::SetInputDevice,
                 action::SetOutputDevice, action::SetSampleRate, action::SetBufferFrames, action::RestartAudio,
                 action::Undo, action::Redo, action::SetAppearance, action::End>;

inline constexpr std::uint8_t kEndActionTag = 49;

std::uint8_t action_tag(const Action& a);

// Equal tags and equal payloads; floats compare by value, so a NaN payload
// never equals anything.
bool actions_equal(const Action& a, const Action& b);

using ActionQueue = std::vector<Action>;

bool actions_contain(const ActionQueue& queue, const Action& a);
// Appends the action unless an equal one is already queued.
void queue_action(ActionQueue& queue, Action a);

// The coalescing key of a rack edit: kind 0 control (module, index), 1 master
// level, 2 guard control (module holds the control), 3 none.
struct EditKey {
  std::uint8_t kind = 3;
  std::uint8_t module = 0;
  std::size_t index = 0;
  bool operator==(const EditKey&) const = default;
};

// The key of a batch: the first SetGuardParam, SetMasterLevel or SetControl
// decides; none of them gives kind 3.
EditKey batch_edit_key(const ActionQueue& batch);

}  // namespace rumble_kiln::application
