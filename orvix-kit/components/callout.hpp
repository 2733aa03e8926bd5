#pragma once
// Callouts: the status callout's layout rule (wide or narrow, action inline
// or below) and the home-folder shortening of the information box's paths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::components {

struct CalloutMetrics {
  float action_width = 0.0f;  // d
  float close_slot = 0.0f;    // e
  float text_room = 0.0f;     // r
  bool wide = false;
  bool action_inline = true;
};
// content width w, the action label's width at 12 points (none: no action).
CalloutMetrics callout_metrics(float content_width, std::optional<float> action_label_width, bool dismissible);

// The default icon of a tone when the callout's icon is 230.
std::uint8_t callout_icon(std::uint8_t icon, std::uint8_t tone);

// A path under a home folder as "~/…": "/home/<name>/…" or, failing that,
// "/Users/<name>/…"; any other path unchanged. The environment's HOME plays
// no part, so the sheet shows the same text whoever runs it.
std::string shorten_home_path(std::string_view path);

struct CalloutSpec {
  std::optional<std::string_view> action_label;
  std::optional<std::string_view> hover_text;
  std::string_view title;
  std::string_view body;
  std::optional<std::string_view> close_label;
  runtime::KitId id_salt = runtime::kNoId;
  std::uint8_t icon = 230;
  std::uint8_t tone = 0;
  bool dismissible = false;
};

struct CalloutResponse {
  runtime::Rect rect;
  bool action_clicked = false;
  bool close_clicked = false;
};

// Lays the callout out from the top of the region, across its width.
CalloutResponse callout_show(const CalloutSpec& desc, runtime::Region& region);
// The information box (fact rows and folder row); true in the frame "Open
// Folder" was clicked. *height gets the height used.
bool info_callout_paint(runtime::Region& region, const AboutInfo& info, const i18n::DialogTexts& texts,
                        float* height = nullptr);

}  // namespace orvix_kit::components
