#pragma once
// Entrance timelines of modals and dialog sheets: the scrim darkens, the
// surface fades in and the panel slides up 12 points on a critically damped
// spring. Each timeline keeps its start and the pass that last showed it in
// kit memory; a pass without the dialog restarts it. With reduced motion the
// final values come back at once, nothing is remembered and no repaint is
// asked for.
#include <cstdint>

#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::dialogs::motion {

using runtime::KitContext;
using runtime::KitId;

// One record type per timeline, so the two never share an entry.
struct ModalEnterStart {
  double start = 0.0;
  std::uint64_t last_frame = 0;
};
struct SheetEntranceStart {
  double start = 0.0;
  std::uint64_t last_frame = 0;
};

struct ModalMotion {
  float scrim_opacity = 1.0f;
  float surface_opacity = 1.0f;
  float spring = 1.0f;
  float slide = 0.0f;
};

struct EntranceMotion {
  float elapsed = 1.0f;
  float scrim_opacity = 1.0f;
  float surface_opacity = 1.0f;
  float spring = 1.0f;
  float slide = 0.0f;
  bool settled = true;
};

inline constexpr double kModalEnterS = 0.22;
inline constexpr double kSheetRepaintS = 0.348;
inline constexpr float kSlidePoints = 12.0f;

// The clock the dialog motions read: the input time, negative or not finite
// counting as 0.
double motion_clock(const KitContext& ctx);
bool motion_reduced(const KitContext& ctx);

// The pure curves at t seconds since the start.
ModalMotion modal_enter_at(float t);
EntranceMotion sheet_entrance_at(float t);

ModalMotion modal_enter_motion(KitContext& ctx, KitId id, bool skip);
EntranceMotion dialog_entrance_motion(KitContext& ctx, KitId id, bool skip);

}  // namespace orvix_kit::dialogs::motion
