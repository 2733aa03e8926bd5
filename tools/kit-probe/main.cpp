// kit-probe: the kit's computations from the command line.
//
//   kit-probe tokens <appearance word> [--system light|dark]
//   kit-probe visuals <appearance word> [--system light|dark]
//   kit-probe lerp <rrggbbaa> <rrggbbaa> <t>
//   kit-probe contrast <text rrggbbaa> <background rrggbbaa>
//   kit-probe fonts [--density D]
//   (and the text commands of text_commands.cpp)
//
// Colours print as #rrggbbaa (stored, premultiplied bytes); numbers in
// their shortest form.
#include <imgui.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "tools/kit-probe/text_commands.hpp"
#include "tools/kit-probe/icons_probe.hpp"

namespace {

using orvix_kit::primitives::Colour;
using orvix_kit::primitives::colour_from_hex;
using orvix_kit::primitives::colour_to_hex;
namespace theme = orvix_kit::theme;
namespace rt = orvix_kit::runtime;

// Returns 2 itself, so a caller ends a bad command line with `return usage()`. The text goes to
// stderr, which leaves stdout empty for a reader of the results.
int usage() {
  std::fputs(
      "Usage: kit-probe tokens <word> [--system light|dark]\n"
      "       kit-probe visuals <word> [--system light|dark]\n"
      "       kit-probe lerp <rrggbbaa> <rrggbbaa> <t>\n"
      "       kit-probe contrast <text rrggbbaa> <background rrggbbaa>\n"
      "       kit-probe fonts [--density D]\n",
      stderr);
  return 2;
}

// Reads an unsigned 32-bit word in decimal or, after 0x, in hex: "16" and "0x10" both give 16. A
// sign, trailing text, an empty string or a value above 4294967295 gives nothing.
std::optional<std::uint32_t> parse_word(std::string_view s) {
  int base = 10;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    // from_chars knows no 0x prefix even in base 16: it would read the 0, stop at the x and fail
    // the whole-text check below.
    s.remove_prefix(2);
    base = 16;
  }
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // Overflow shows in ec and trailing text in end, so both are tested.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// to_chars without a precision gives the fewest digits that read back as the same float, whatever
// the locale: 1.0f prints as 1 and 0.1f as 0.1.
std::string num(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

std::string pair(rt::Vec2 v) { return num(v.x) + "x" + num(v.y); }

void line(std::string_view name, const std::string& value) {
  // A string_view need not end in a zero byte, so the name goes out with an explicit length.
  std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), value.c_str());
}

// The appearance word and the --system option.
std::optional<theme::ThemeTokens> tokens_from_args(const std::vector<std::string_view>& args) {
  // One argument is the word alone, three are the word, --system and its value; two would be an
  // option without its value.
  if (args.size() != 1 && args.size() != 3) return std::nullopt;
  const auto word = parse_word(args[0]);
  if (!word) return std::nullopt;
  bool system_dark = true;
  if (args.size() == 3) {
    if (args[1] != "--system" || (args[2] != "light" && args[2] != "dark")) return std::nullopt;
    system_dark = args[2] == "dark";
  }
  return theme::theme_tokens_from_appearance(*word, system_dark);
}

int print_tokens(const theme::ThemeTokens& t) {
  const auto colours = theme::token_colours(t);
  // Names and colours are paired by index, so the order of kTokenColourNames must match that of
  // token_colours.
  for (std::size_t i = 0; i < colours.size(); ++i) line(theme::kTokenColourNames[i], colour_to_hex(colours[i]));
  line("reduced_motion", t.reduced_motion ? "1" : "0");
  line("dark", t.dark ? "1" : "0");
  line("comfortable", t.comfortable ? "1" : "0");
  return 0;
}

int print_visuals(const theme::ThemeTokens& t) {
  // The tokens go on top of the default style of the same light or dark kind, so a field they
  // leave alone prints its default.
  rt::KitStyle style = rt::default_style(t.dark);
  theme::apply_tokens_to_visuals(t, style);
  const rt::Spacing& s = style.spacing;
  const rt::Visuals& v = style.visuals;
  line("item_spacing", pair(s.item_spacing));
  line("button_padding", pair(s.button_padding));
  line("interaction_height", num(s.interact_height));
  line("animation_time", num(style.animation_time_s));
  line("icon_width", num(s.icon_width));
  line("icon_width_inner", num(s.icon_width_inner));
  line("icon_spacing", num(s.icon_spacing));
  line("menu_margin", num(s.menu_margin.left));
  line("slider_rail_height", num(s.slider_rail_height));
  line("tooltip_delay", num(s.tooltip_delay_s));
  line("scroll_duration",
       num(style.scroll_animation.min_duration_s) + ".." + num(style.scroll_animation.max_duration_s));
  line("scroll_speed", num(style.scroll_animation.points_per_second));
  line("window_corner_radius", num(v.window_corner_radius.nw));
  line("widget_corner_radius", num(v.widgets.inactive.corner_radius.nw));
  line("panel_fill", colour_to_hex(v.panel_fill));
  line("window_fill", colour_to_hex(v.window_fill));
  line("selection_fill", colour_to_hex(v.selection_fill));
  line("inactive_weak_fill", colour_to_hex(v.widgets.inactive.weak_bg_fill));
  line("hovered_fill", colour_to_hex(v.widgets.hovered.bg_fill));
  line("hovered_weak_fill", colour_to_hex(v.widgets.hovered.weak_bg_fill));
  line("active_fill", colour_to_hex(v.widgets.active.bg_fill));
  return 0;
}

// The CJK font chosen, then the atlas the kit's fonts build.
int print_fonts(const std::vector<std::string_view>& args) {
  float density = 1.0f;
  if (args.size() == 2 && args[0] == "--density") {
    const std::string text(args[1]);
    char* end = nullptr;
    density = std::strtof(text.c_str(), &end);
    // The text must be a number to its last character. Written as a negated comparison, the test
    // refuses NaN as well as zero and negative densities.
    if (end == text.c_str() || *end != '\0' || !(density > 0.0f)) return usage();
  } else if (!args.empty()) {
    return usage();
  }
  rt::KitContext ctx;
  orvix_kit::fonts::install_kit_fonts(ctx);
  // ImGui's current context is one global pointer, so it is set, used and cleared while the lock
  // is held. At density 1 the atlas is reported as install_kit_fonts left it.
  if (density != 1.0f) {
    rt::ImGuiFrameLock lock;
    ImGui::SetCurrentContext(ctx.imgui());
    orvix_kit::fonts::kit_fonts_rebuild_if_needed(ctx, density);
    ImGui::SetCurrentContext(nullptr);
  }
  const auto info = orvix_kit::fonts::kit_font_atlas_info(ctx);
  // The word "none" stands for an empty path; kit_probe_test looks for "cjk none" at the very
  // start of the output, so this line has to stay first.
  line("cjk", info.cjk_path.empty() ? std::string("none") : info.cjk_path.string());
  line("atlas", std::to_string(info.width) + "x" + std::to_string(info.height));
  line("build_ms", num(static_cast<float>(info.build_ms)));
  line("density", num(info.density));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  std::vector<std::string_view> args(argv + 2, argv + argc);
  // The test is whether a status is present, not its value: a text command that ended with 0
  // returns here too. The icon commands use -1 for the same "not mine".
  if (const auto status = kit_probe::run_text_command(command, args)) return *status;
  if (const int rc = kit_probe::run_icon_command(command, args); rc >= 0) return rc;
  if (command == "tokens" || command == "visuals") {
    const auto tokens = tokens_from_args(args);
    if (!tokens) return usage();
    return command == "tokens" ? print_tokens(*tokens) : print_visuals(*tokens);
  }
  if (command == "fonts") return print_fonts(args);
  if (command == "lerp" && args.size() == 3) {
    const auto a = colour_from_hex(args[0]);
    const auto b = colour_from_hex(args[1]);
    char* end = nullptr;
    const std::string t_text(args[2]);
    const float t = std::strtof(t_text.c_str(), &end);
    // Both colours and the number are checked together, after parsing and before a and b are
    // dereferenced.
    if (!a || !b || end == t_text.c_str() || *end != '\0') return usage();
    std::printf("%s\n", colour_to_hex(orvix_kit::primitives::colour_lerp(*a, *b, t)).c_str());
    return 0;
  }
  if (command == "contrast" && args.size() == 2) {
    const auto text = colour_from_hex(args[0]);
    const auto background = colour_from_hex(args[1]);
    if (!text || !background) return usage();
    std::printf("%s\n", colour_to_hex(orvix_kit::primitives::ensure_text_contrast(*text, *background)).c_str());
    return 0;
  }
  // Reached by an unknown command, and by lerp or contrast with the wrong number of arguments.
  return usage();
}
