#pragma once
// The status line: the per-frame synchronisation of toasts, workers and the
// audio state into one status text, and the opening of the presets folder
// with its background failure report. GUI thread, except where noted.
#include <optional>
#include <string>

#include "pitch-core/tuner/reading.hpp"
#include "rumble-kiln/state/data_dir.hpp"

namespace rumble_kiln::state {

// What the status text is chosen from, first rule that applies.
struct StatusInputs {
  std::optional<std::string> toast;
  bool bypass = false;
  bool session_running = false;
  std::optional<std::string> last_error;
  bool demo_riff = false;
  bool input_present = false;
  pitch_core::tuner::TunerReading tuner;
};
std::string status_text_for(const StatusInputs& in);
// "E1 in tune" within ±3 cents, else "E1 +3 cents".
std::string tuner_status_text(const pitch_core::tuner::TunerNote& note);

// The program started for a folder; the argv is {program, folder}.
inline constexpr const char* kXdgOpenProgram = "xdg-open";

// "exit status: 4", "signal: 9 (SIGKILL)" with " (core dumped)" when so.
std::string wait_status_words(int status);

// Creates the presets folder and starts `xdg-open` on it (by argv, no shell,
// with no inherited descriptor besides the standard three). Two short-lived
// threads wait for it; a failure exit or signal goes to the background error
// slot. Returns once the child started.
rk::expected<void, PresetError> open_presets_folder();
// The same for any folder and program (tests start a stand-in).
rk::expected<void, PresetError> open_folder_with(const std::filesystem::path& folder, const char* program);

}  // namespace rumble_kiln::state
