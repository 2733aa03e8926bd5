#pragma once
// A plain text form of a frame's accessibility records (what widgets tell
// assistive technology about themselves: role, label, state, rectangle). It
// lets a test outside the process find the controls of a running window
// where that window's own layout put them:
//
//   frame 12
//   button<TAB>0x1f2e..<TAB>10 20 90 44<TAB>10 20 90 30<TAB>e<TAB>s<TAB>-<TAB>Settings…
//
// one line per record after the frame line: role, id, rectangle and its
// visible part (each min x, min y, max x, max y in points), enabled (e or d), selected (s, u, or -
// when the control has no such state), value (a number or -), label (tabs
// and line breaks in it become spaces). Header only (the records' types
// are plain structs), so a test program can read the form without linking
// the kit.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::runtime {

// The records of one frame; `frame` counts the frames shown so far.
struct A11yList {
  std::uint64_t frame = 0;
  std::vector<A11yNode> nodes;
};

// clang-format off
inline constexpr std::string_view kA11yRoleNames[] = {
    "button", "slider", "other", "checkbox", "radio_button", "label",
    "selectable_label", "text_field", "combo_box", "progress_indicator", "link"};
// clang-format on

constexpr std::string_view a11y_role_name(A11yRole role) { return kA11yRoleNames[static_cast<std::size_t>(role)]; }

inline std::optional<A11yRole> a11y_role_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kA11yRoleNames); ++i) {
    if (kA11yRoleNames[i] == name) return static_cast<A11yRole>(i);
  }
  return std::nullopt;
}

namespace a11y_text_detail {

template <class T>
void append_number(std::string& out, T value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec == std::errc()) out.append(buffer, end);
}

// The next tab-separated field of a line; empty once the line is used up.
inline std::string_view next_field(std::string_view& line) {
  const std::size_t tab = line.find('\t');
  const std::string_view field = line.substr(0, tab);
  line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  return field;
}

template <class T>
bool read_number(std::string_view& text, T& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

inline bool read_rect(std::string_view text, Rect& r) {
  return read_number(text, r.min.x) && read_number(text, r.min.y) && read_number(text, r.max.x) &&
         read_number(text, r.max.y);
}

}  // namespace a11y_text_detail

inline std::string a11y_list_text(const A11yList& list) {
  using a11y_text_detail::append_number;
  std::string out = "frame ";
  append_number(out, list.frame);
  out += '\n';
  for (const A11yNode& n : list.nodes) {
    out += a11y_role_name(n.role);
    out += "\t0x";
    char id[17];
    const auto [end, ec] = std::to_chars(id, id + sizeof id, n.id, 16);
    if (ec == std::errc()) out.append(id, end);
    out += '\t';
    for (const Rect& r : {n.rect, n.visible}) {
      for (const float v : {r.min.x, r.min.y, r.max.x, r.max.y}) {
        append_number(out, v);
        out += ' ';
      }
      out.back() = '\t';
    }
    out += n.enabled ? 'e' : 'd';
    out += '\t';
    out += !n.selected ? '-' : *n.selected ? 's' : 'u';
    out += '\t';
    if (n.value) {
      append_number(out, *n.value);
    } else {
      out += '-';
    }
    out += '\t';
    for (const char c : n.label) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    out += '\n';
  }
  return out;
}

// The records of a text written by a11y_list_text; none when the text is
// not of that form (a line that does not parse ends the list there).
inline std::optional<A11yList> a11y_list_parse(std::string_view text) {
  using namespace a11y_text_detail;
  A11yList list;
  const std::size_t first_end = text.find('\n');
  std::string_view head = text.substr(0, first_end);
  if (head.substr(0, 6) != "frame ") return std::nullopt;
  head.remove_prefix(6);
  if (!read_number(head, list.frame) || first_end == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first_end + 1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a torn last line
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    A11yNode n;
    const std::optional<A11yRole> role = a11y_role_from_name(next_field(line));
    std::string_view id = next_field(line);
    std::string_view rect = next_field(line), visible = next_field(line);
    const std::string_view enabled = next_field(line), selected = next_field(line);
    std::string_view value = next_field(line);
    if (!role || id.substr(0, 2) != "0x") break;
    id.remove_prefix(2);
    if (std::from_chars(id.data(), id.data() + id.size(), n.id, 16).ec != std::errc()) break;
    if (!read_rect(rect, n.rect) || !read_rect(visible, n.visible)) break;
    n.role = *role;
    n.enabled = enabled == "e";
    if (selected == "s" || selected == "u") n.selected = selected == "s";
    double v = 0.0;
    if (value != "-" && read_number(value, v)) n.value = v;
    n.label = std::string(line);
    list.nodes.push_back(std::move(n));
  }
  return list;
}

}  // namespace orvix_kit::runtime
