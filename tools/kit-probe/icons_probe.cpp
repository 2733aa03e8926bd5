// kit-probe's icon commands: the shapes each glyph adds and the file-type
// icon of a name.
#include "tools/kit-probe/icons_probe.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/shape_recorder.hpp"

namespace kit_probe {
namespace {

using orvix_kit::icons::IconId;
using orvix_kit::runtime::RecordedShape;
using orvix_kit::runtime::ShapeKind;
using orvix_kit::runtime::ShapeRecorder;

constexpr orvix_kit::runtime::Rect kCell{{0.0f, 0.0f}, {20.0f, 20.0f}};

void record(IconId id, ShapeRecorder& rec) {
  orvix_kit::icons::paint_icon(id, rec.painter(), kCell, orvix_kit::primitives::kOpaqueWhite);
}

// Just a path has a point count; its line reads like "path open 5 stroke".
void print_shape(const RecordedShape& s) {
  const char* how = s.filled() ? "fill" : "stroke";
  switch (s.kind) {
    case ShapeKind::path: std::printf("path %s %zu %s\n", s.closed ? "closed" : "open", s.points.size(), how); break;
    case ShapeKind::circle: std::printf("circle %s\n", how); break;
    case ShapeKind::rect: std::printf("rect %s\n", how); break;
  }
}

}  // namespace

// Returns 0 when done, 2 for a bad id, and -1 when the command and its argument count match
// nothing here, so "icon" without an id gives -1 and not the usage line.
int run_icon_command(std::string_view command, std::span<const std::string_view> args) {
  if (command == "icons" && args.empty()) {
    ShapeRecorder rec;
    for (int id = 0; id <= 255; ++id) {
      // One recorder serves all ids; without this, each count would include the shapes of the
      // glyphs before it.
      rec.clear();
      record(static_cast<IconId>(id), rec);
      const std::string_view name = orvix_kit::icons::icon_name(static_cast<IconId>(id));
      // An id without a name prints as "-", which keeps three columns in each line.
      std::printf("%d %.*s %zu\n", id, static_cast<int>(name.empty() ? 1 : name.size()),
                  name.empty() ? "-" : name.data(), rec.size());
    }
    return 0;
  }
  if (command == "icon" && args.size() == 1) {
    int id = -1;
    const auto [end, ec] = std::from_chars(args[0].data(), args[0].data() + args[0].size(), id);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 and is refused
    // because end falls short. "-1" parses whole and fails the range.
    if (ec != std::errc() || end != args[0].data() + args[0].size() || id < 0 || id > 255) {
      std::fputs("Usage: kit-probe icon <id 0..255>\n", stderr);
      return 2;
    }
    ShapeRecorder rec;
    record(static_cast<IconId>(id), rec);
    for (const RecordedShape& s : rec.shapes()) print_shape(s);
    return 0;
  }
  if (command == "file-icon" && args.size() == 1) {
    std::printf("%d\n", orvix_kit::icons::file_icon_for_name(args[0]));
    return 0;
  }
  return -1;
}

}  // namespace kit_probe
