#pragma once
// The pictures of the module screens, each built into a ScreenPicture from
// the canvas, the module's values and the motion. Pure: no painting, no
// repaint requests; the caller paints the picture (paint_screen_picture).
#include <array>
#include <utility>

#include "rumble-kiln/views/screens/screen_picture.hpp"
#include "rumble-kiln/views/screens/screen_values.hpp"

namespace rumble_kiln::views::screens {

// Dynamics.
void draw_gate_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_comp_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_limiter_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v);
void draw_dynamic_eq_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, float sample_rate_hz,
                            float freq_hz);
void draw_expander_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, float range_db);
// The expander's scale: the range rounded to whole 12 dB steps, at least 12.
float expander_scale_db(float range_db);
// Point k (0..64) of the expander's opening and closing curves: input level
// k/64·96 − 96 dB, x across the rectangle, attenuation 0..scale_db mapped
// onto top..bottom.
std::pair<Vec2, Vec2> expander_curve_sample(const ScreenValues& v, int k, Rect rect, float scale_db);
// The frequency at which a dynamic-EQ band is drawn for a sample rate.
float dynamic_eq_draw_freq(float freq_hz, float sample_rate_hz);

// Tone, modulation and time.
void draw_drive_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_octave_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_preamp_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_eq_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_envelope_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_delay_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_chorus_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_reverb_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
void draw_cab_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, const ScreenMotion& m);
// The EQ's response in dB at t (0..1 across the screen).
float eq_response_db(const ScreenValues& v, float t);

// The Studio engines and the stereo image (their own folders).
void draw_octave_studio_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v, float pitch_hz,
                               float confidence, bool labels);
void draw_envelope_screen_detail(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v,
                                 float sample_rate_hz, float cutoff1_hz, float cutoff2_hz, bool labels);
void draw_stereo_image_screen(ScreenPicture& pic, const ScreenCanvas& canvas, const ScreenValues& v,
                              float sample_rate_hz, bool labels);
// The indices of the stereo image's "width" and "mid_trim" controls.
std::array<std::size_t, 2> stereo_image_primary_controls(const cat::ModuleDescriptor& descriptor);

}  // namespace rumble_kiln::views::screens
