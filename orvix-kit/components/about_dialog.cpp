#include "orvix-kit/components/about_dialog.hpp"

#include <cmath>

namespace orvix_kit::components {
namespace {

void append_line(std::string& out, std::string_view a, std::string_view sep, std::string_view b) {
  out.append(a).append(sep).append(b).push_back('\n');
}

bool is_unicode_space_at_end(const std::string& s, std::size_t& cut) {
  // ASCII white space, NBSP (C2 A0), and the U+2000 block spaces (E2 80 80-8A),
  // U+2028/2029 (E2 80 A8/A9), U+202F, U+205F (E2 81 9F), U+3000 (E3 80 80).
  const std::size_t n = s.size();
  if (n == 0) return false;
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (u(n - 1) == ' ' || (u(n - 1) >= 0x09 && u(n - 1) <= 0x0d)) {
    cut = n - 1;
    return true;
  }
  if (n >= 2 && u(n - 2) == 0xc2 && (u(n - 1) == 0xa0 || u(n - 1) == 0x85)) {
    cut = n - 2;
    return true;
  }
  if (n >= 3) {
    const unsigned a = u(n - 3), b = u(n - 2), c = u(n - 1);
    const bool space = (a == 0xe2 && b == 0x80 && (c <= 0x8a || c == 0xa8 || c == 0xa9 || c == 0xaf)) ||
                       (a == 0xe2 && b == 0x81 && c == 0x9f) || (a == 0xe3 && b == 0x80 && c == 0x80) ||
                       (a == 0xe1 && b == 0x9a && c == 0x80);
    if (space) {
      cut = n - 3;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string platform_text() { return "Linux \u00b7 x86_64"; }

std::string build_info_line(const AboutInfo& info, const i18n::DialogTexts& texts) {
  std::string out;
  append_line(out, info.product_name, " v", info.version);
  append_line(out, texts[17], ": ", platform_text());
  for (const BuildDetail& d : info.build_details) append_line(out, d.label, ": ", d.value);
  if (info.folder) append_line(out, info.folder->first, ": ", info.folder->second);
  std::size_t cut = 0;
  while (is_unicode_space_at_end(out, cut)) out.resize(cut);
  return out;
}

std::string_view product_page_url(std::string_view product_key) {
  if (product_key == "rumble-kiln") return "https://velmora.example/rumble-kiln";
  return kMakerHomeUrl;
}

bool about_footer_stacked(float available, const FooterWidths& w, bool show_notices, bool show_shortcuts) {
  if (!show_notices && !show_shortcuts) return false;
  const float links = w.privacy + (w.website > 0.0f ? w.website + 18.0f : 0.0f);
  float buttons = (show_shortcuts ? w.shortcuts + 40.0f : 0.0f) + (show_notices ? w.notices + 40.0f : 0.0f);
  if (show_notices && show_shortcuts) buttons += 6.0f;
  return available < links + buttons + 16.0f;
}

float about_sheet_width(float width) { return std::isfinite(width) ? std::max(width, 240.0f) : 520.0f; }

std::uint8_t about_sheet_code(bool copied, bool folder, std::uint8_t footer_action, bool closed) {
  if (copied) return 5;
  if (folder) return 4;
  if (footer_action != 0) return footer_action;
  return closed ? 1 : 0;
}

}  // namespace orvix_kit::components
