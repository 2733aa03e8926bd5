#include "rumble-kiln/state/status/status.hpp"

#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "rumble-kiln/state/desktop/process.hpp"
#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state {

std::string tuner_status_text(const pitch_core::tuner::TunerNote& note) {
  const std::string label = pitch_core::tuner::tuner_note_label(note);
  if (std::fabs(note.cents) <= 3.0f) return label + " in tune";
  return fmt::format("{} {:+.0f} cents", label, note.cents);
}

std::string status_text_for(const StatusInputs& in) {
  if (in.toast) return *in.toast;
  if (in.bypass) return "Bypassed";
  if (!in.session_running) return in.last_error ? *in.last_error : "Audio idle \u2014 open Settings to choose a device";
  // A running session whose stream reported an error says so, never "Ready".
  if (in.last_error) return *in.last_error;
  if (in.demo_riff) return "Demo riff playing";
  if (!in.input_present) return "No default input. Choose a device in Settings or play the demo riff.";
  if (in.tuner.has_note()) return tuner_status_text(in.tuner.note);
  return "Ready";
}

std::string wait_status_words(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* abbrev = sigabbrev_np(sig);
    std::string words =
        abbrev != nullptr ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    if (WCOREDUMP(status)) words += " (core dumped)";
    return words;
  }
  return fmt::format("wait status: {}", status);
}

rk::expected<void, PresetError> open_folder_with(const std::filesystem::path& folder, const char* program) {
  if (auto made = create_data_folder(folder); !made) return rk::unexpected(made.error());
  auto pid = desktop::spawn_command({program, folder.string()});
  if (!pid) {
    return rk::unexpected(persist_error_new(
        "open", folder,
        fmt::format("the desktop could not start `{}`: {}", program, desktop::errno_text(pid.error()))));
  }
  // The first thread reaps the child; the second waits for the first and
  // reports an unsuccessful end.
  std::string shown = display_path(folder);
  std::string name = program;
  std::thread([pid = *pid, shown = std::move(shown), name = std::move(name)] {
    std::optional<int> status;
    std::thread([pid, &status] { status = desktop::wait_for_child(pid); }).join();
    if (status && !desktop::exited_successfully(*status))
      put_background_error(
          fmt::format("Could not open {}: {} exited with {}", shown, name, wait_status_words(*status)));
  }).detach();
  return {};
}

rk::expected<void, PresetError> open_presets_folder() { return open_folder_with(presets_dir(), kXdgOpenProgram); }

}  // namespace rumble_kiln::state
