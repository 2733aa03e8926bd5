#pragma once
// The about box's pieces: the plain-text build report, the product page
// addresses behind the footer links, the footer's stacking rule and the
// about sheet's decision code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/id.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::components {

struct BuildDetail {
  std::string label;
  std::string value;
  bool monospace = false;
};

struct AboutInfo {
  std::optional<std::pair<std::string, std::string>> folder;  // label, path
  std::optional<std::string> description;
  std::string product_name;
  std::string version;
  std::string summary;
  std::vector<BuildDetail> build_details;
  runtime::KitId id = runtime::kNoId;
};

struct AboutFooter {
  std::string_view product_key;
  runtime::KitId id = runtime::kNoId;
  bool show_notices = false;
  bool show_shortcuts = false;
};

enum class FooterAction : std::uint8_t { notices = 2, shortcuts = 3 };

// "Linux · x86_64".
std::string platform_text();
std::string build_info_line(const AboutInfo& info, const i18n::DialogTexts& texts);

inline constexpr std::string_view kMakerHomeUrl = "https://velmora.example/";
inline constexpr std::string_view kMakerPrivacyUrl = "https://velmora.example/privacy";
// The product's page for a product key; unknown keys give the maker's home.
std::string_view product_page_url(std::string_view product_key);

// Text widths the footer's rule reads (links at 11 points, buttons at 12).
struct FooterWidths {
  float website = 0.0f;  // 0 when the "Website" text is empty
  float privacy = 0.0f;
  float notices = 0.0f;
  float shortcuts = 0.0f;
};
// Buttons above links when the band is too narrow for one row; never without
// buttons.
bool about_footer_stacked(float available, const FooterWidths& w, bool show_notices, bool show_shortcuts);

// The about sheet's width: a finite width, at least 240; else 520.
float about_sheet_width(float width);
// 5 copy, 4 folder, the footer's button (2 or 3), 1 closed, else 0.
std::uint8_t about_sheet_code(bool copied, bool folder, std::uint8_t footer_action, bool closed);

// What the caller sets beside the about body's texts: the badge's glyph and
// a line shown beside the version chip in place of the platform (the build
// report keeps the platform).
struct AboutBodyOptions {
  std::uint8_t badge_icon = 230;
  std::optional<std::string_view> platform_line;
};

// The about body: badge, product name, version chip and platform, summary,
// description and the "Copy Info" button (true in the frame of a copy).
// Returns the height used through *height when given.
bool about_dialog_show(runtime::Region& region, const AboutInfo& info, const i18n::DialogTexts& texts,
                       float* height = nullptr, const AboutBodyOptions& options = {});
// The links row and the optional Notices and Shortcuts buttons; writes 2 or 3
// into *action when one is clicked. Returns the height used.
float about_footer_show(runtime::Region& region, const AboutFooter& footer, const i18n::DialogTexts& texts,
                        std::uint8_t& action);

struct AboutSheetSpec {
  AboutInfo info;
  std::optional<std::string> platform_line;  // beside the version chip; none: the platform
  std::string product_key;
  std::uint16_t options = 0;  // byte 0: show notices, byte 1: show shortcuts
  runtime::KitId id = runtime::kNoId;
  float width = 0.0f;             // not finite: 520
  std::uint8_t badge_icon = 230;  // 230: an empty badge
  // Under a hairline after the information box, in muted text.
  std::optional<std::string> closing_note;
};
// The about sheet: a bare closable sheet around the about body, the
// information box and the footer; the code of about_sheet_code, kept through
// the decision row's focus tracking.
std::uint8_t show_about_sheet(const AboutSheetSpec& desc, runtime::Region& region);

// While the row (its id) holds keyboard focus, the highlighted choice (6 =
// none) is kept in memory; the decision passes through the deferred rule.
std::uint8_t decision_focus_track(runtime::KitContext& ctx, runtime::KitId row, std::uint8_t flag,
                                  std::uint8_t decision);

}  // namespace orvix_kit::components
