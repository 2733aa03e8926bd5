// rk-app-probe: the App headless on a fake audio host (no device is opened),
// on a manual clock, with the data folder from the environment
// (RUMBLE_KILN_DATA_HOME and the usual fallbacks).
//
// Standard input, one command a line:
//   set <module id>.<control key> <value>   queue a control change
//   undo | redo | swap                      queue that action
//   wait <ms>                               move the clock only
//   save-as <name>                          save under the rest of the line
//   confirm | cancel                        answer the open prompt
//   load user|factory <name>                load a voice
//   delete <name>                           ask to delete a voice of the bank
//   import <path> | export <path>           import or export a voice, the
//   export-vst3 <folder>                    file dialog answering with the
//                                           path ("-" cancels); export-vst3
//                                           installs the plug-in bundle
//   anything else                           run one frame with what is queued
// After each frame it prints the window title (voice name and modified
// mark), a tab, can-undo and can-redo as 0/1, a tab, and the toast the frame
// showed or "-".
#include <charconv>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <string>

#include "audio-core/tests/fake_backend.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/application/voice/commands.hpp"

namespace {

namespace state = rumble_kiln::state;

namespace application = rumble_kiln::application;
namespace catalogue = engine::domain::catalogue;

std::optional<application::Action> parse_set(const std::string& rest) {
  const auto space = rest.find(' ');
  const auto dot = rest.find('.');
  if (space == std::string::npos || dot == std::string::npos || dot > space) return std::nullopt;
  const auto* module = catalogue::module_descriptor_by_id(std::string_view(rest).substr(0, dot));
  if (module == nullptr) return std::nullopt;
  const auto index = catalogue::module_param_index(*module, std::string_view(rest).substr(dot + 1, space - dot - 1));
  if (!index) return std::nullopt;
  float value = 0.0f;
  const char* first = rest.data() + space + 1;
  const char* last = rest.data() + rest.size();
  if (std::from_chars(first, last, value).ec != std::errc{}) return std::nullopt;
  return application::action::SetControl{static_cast<std::uint8_t>(module->kind()), *index, value};
}

// The file dialogs answer from the script, in order.
struct ScriptedDialogs {
  std::deque<std::string> answers;
  state::desktop::DialogChoice next() {
    if (answers.empty()) return std::optional<std::filesystem::path>{};
    std::string a = std::move(answers.front());
    answers.pop_front();
    if (a == "-") return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{std::filesystem::path(a)};
  }
};

application::VoiceCommandSeams scripted_voice_commands(const std::shared_ptr<ScriptedDialogs>& dialogs) {
  auto desktop = application::voice::native_voice_desktop();
  desktop.pick_import_path = [dialogs] { return dialogs->next(); };
  desktop.pick_export_path = [dialogs](std::string_view) { return dialogs->next(); };
  desktop.pick_vst3_folder = [dialogs] { return dialogs->next(); };
  return application::voice::voice_command_seams(std::move(desktop));
}

// The line's text after a command word and one space, or nothing.
std::optional<std::string> after(const std::string& line, std::string_view word) {
  if (line.size() <= word.size() || line.compare(0, word.size(), word) != 0 || line[word.size()] != ' ')
    return std::nullopt;
  return line.substr(word.size() + 1);
}

}  // namespace

int main() {
  // The fake host lives as long as the process.
  auto* host = new audio_core::testing::FakeHost;
  host->default_name.reset();
  host->default_input.reset();
  state::ManualClock clock;
  application::AppEnvironment env;
  env.clock = clock.clock();
  env.audio.host = host;
  env.start_audio = false;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  env.voice_commands = scripted_voice_commands(dialogs);
  orvix_kit::runtime::KitContext ctx;
  auto app = application::app_new(ctx, std::move(env));

  application::ActionQueue pending;
  application::FrameHooks hooks;
  hooks.draw_shell = [&pending](application::Region&, const application::ShellViewModel&, application::UiState&) {
    return std::exchange(pending, application::ActionQueue{});
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("set ", 0) == 0) {
      if (auto a = parse_set(line.substr(4))) {
        application::queue_action(pending, std::move(*a));
      } else {
        std::cerr << "rk-app-probe: cannot read: " << line << "\n";
      }
      continue;
    }
    if (line == "undo") {
      application::queue_action(pending, application::action::Undo{});
      continue;
    }
    if (line == "redo") {
      application::queue_action(pending, application::action::Redo{});
      continue;
    }
    if (line == "swap") {
      application::queue_action(pending, application::action::SwapAB{});
      continue;
    }
    if (auto name = after(line, "save-as")) {
      application::queue_action(pending, application::action::SaveVoiceAs{*name});
      continue;
    }
    if (line == "confirm" || line == "cancel") {
      if (line == "confirm") {
        application::queue_action(pending, application::action::ConfirmPrompt{});
      } else {
        application::queue_action(pending, application::action::CancelPrompt{});
      }
      continue;
    }
    if (auto rest = after(line, "load")) {
      if (auto user = after(*rest, "user")) {
        application::queue_action(pending, application::action::LoadVoice{{*user, true}});
      } else if (auto factory = after(*rest, "factory")) {
        application::queue_action(pending, application::action::LoadVoice{{*factory, false}});
      } else {
        std::cerr << "rk-app-probe: cannot read: " << line << "\n";
      }
      continue;
    }
    if (auto name = after(line, "delete")) {
      application::queue_action(pending, application::action::RequestDeleteVoice{*name});
      continue;
    }
    const std::pair<std::string_view, application::Action> dialog_commands[] = {
        {"import", application::action::ImportVoice{}},
        {"export", application::action::ExportVoice{}},
        {"export-vst3", application::action::ExportVst3Bundle{}},
    };
    bool dialog_command = false;
    for (const auto& [word, action] : dialog_commands) {
      if (auto answer = after(line, word)) {
        dialogs->answers.push_back(*answer);
        application::queue_action(pending, action);
        dialog_command = true;
      }
    }
    if (dialog_command) continue;
    if (line.rfind("wait ", 0) == 0) {
      long ms = 0;
      const char* first = line.data() + 5;
      if (std::from_chars(first, line.data() + line.size(), ms).ec == std::errc{}) clock.advance_ms(ms);
      continue;
    }
    orvix_kit::runtime::FrameInput input;
    input.time_s = static_cast<double>(clock.now()) / 1e9;
    ctx.run_frame({}, std::move(input), [&](application::Region& root) { application::app_frame(*app, root, hooks); });
    const auto toast = state::current_toast(app->toasts);
    std::cout << application::window_title(app->editor.voice_name, application::has_unsaved_changes(app->editor))
              << '\t' << (app->editor.history.undo.size() > 1 ? 1 : 0) << ' '
              << (app->editor.history.redo.empty() ? 0 : 1) << '\t' << (toast ? toast->text : std::string("-")) << '\n'
              << std::flush;
  }
  app.reset();
  return 0;
}
