#pragma once
// Callouts: the status callout's layout rule (wide or narrow, action inline
// or below) and the home-folder shortening of the information box's paths.
#include <optional>
#include <string>
#include <string_view>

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

// A path under the user's home folder as "~/…". With `home` (absolute, not
// "/") only paths under home + "/" are shortened; without it, any
// "/home/<name>/…" or "/Users/<name>/…".
std::string shorten_home_path(std::string_view path, std::optional<std::string_view> home);
// The same with HOME from the environment.
std::string shorten_home_path(std::string_view path);

}  // namespace orvix_kit::components
