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
#include "orvix-kit/runtime/id.hpp"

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

}  // namespace orvix_kit::components
