// The status line's per-frame synchronisation with the App. Apart from the
// rest of the status line, so code that opens the presets folder or words a
// status links without the App.
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/status/status.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application {

void sync_frame_status(App& app) {
  poll_save_errors(app);
  auto& c = *app.controller;
  if (c.worker_in_flight()) {
    if (auto stored = c.poll_audio_settings(app.editor.current, app.settings.audio, app.toasts)) {
      app.settings.audio =
          state::StoredAudio{stored->input_device, stored->output_device, stored->sample_rate, stored->buffer_frames};
      save_settings_now(app);
    }
  }
  c.poll_device_listing_result();
  if (auto message = c.take_pending_message())
    state::show_toast(app.toasts, state::ToastKind::error, std::move(*message));
  if (auto background = state::take_background_error())
    state::show_toast(app.toasts, state::ToastKind::error, std::move(*background));
  c.refresh_status_detail();
  state::StatusInputs in;
  if (auto toast = state::current_toast(app.toasts)) in.toast = toast->text;
  in.bypass = app.bypass;
  in.session_running = c.session_running();
  in.last_error = c.last_error();
  in.demo_riff = c.switches().riff_playing->load();
  in.input_present = c.input_present();
  in.tuner = c.tuner_reading();
  app.status_text = state::status_text_for(in);
}

}  // namespace rumble_kiln::application
