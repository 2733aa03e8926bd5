// rk-raster-replay: renders the built-in scene (--scene demo) or a saved
// frame (--frame FILE) to a PNG file for review by eye.
//
//   rk-raster-replay [--scene demo | --frame FILE] [--size WxH] [--scale S]
//                    [--level 0|1|2] [--threads N] [--order bgra|rgba]
//                    [--out FILE] [--save-frame FILE]
//
// Exit status: 0 written, 1 failure, 2 bad arguments, 3 a kernel level this
// processor lacks.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/imgui/demo_scene.hpp"
#include "raster-kit/programming_error.hpp"

namespace {

namespace rkr = raster_kit;

// Frame count handed to the demo scene's settle call, whose result is the frame that gets
// rendered.
constexpr int kSettleFrames = 8;

// Defaults for a run without arguments. A level of -1 means detect the processor's best, and a
// non-empty frame_file takes precedence over the scene. Width, height and scale shape the demo
// scene only; a loaded frame brings its own size.
struct Options {
  std::string scene = "demo";
  std::string frame_file;
  std::string out = "rk-raster-replay.png";
  std::string save_frame;
  std::uint64_t width = 1180, height = 760;
  float scale = 1.0f;
  int level = -1;
  unsigned threads = 0;
  rkr::surface::PixelOrder order = rkr::surface::PixelOrder::kBgra;
};

// Succeeds only if the whole text is one number in range for T: "12px" stops before the end and
// fails, as does an empty string. Unsigned types also refuse a minus sign.
template <class T>
bool parse_number(std::string_view s, T& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Reads strict pairs of option and value, so a trailing option without a value fails. A repeated
// option keeps its last value. On false, o may be partly filled and should not be used.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (arg == "--scene") {
      if (value != "demo") return false;
      o.scene = value;
    } else if (arg == "--frame") {
      o.frame_file = value;
    } else if (arg == "--out") {
      o.out = value;
    } else if (arg == "--save-frame") {
      o.save_frame = value;
    } else if (arg == "--size") {
      // Splits at the first x: "1180x760" gives 1180 and 760, while "1180x" and "1x2x3" fail in
      // the second number. Each side must be 1 to 16384.
      const auto x = value.find('x');
      if (x == std::string_view::npos || !parse_number(value.substr(0, x), o.width) ||
          !parse_number(value.substr(x + 1), o.height) || o.width == 0 || o.height == 0 || o.width > 16384 ||
          o.height > 16384) {
        return false;
      }
    } else if (arg == "--scale") {
      // Written as a negated comparison so that NaN, which from_chars accepts, is refused too.
      if (!parse_number(value, o.scale) || !(o.scale > 0.0f) || o.scale > 8.0f) return false;
    } else if (arg == "--level") {
      // The range check also keeps the -1 that stands for detection from being given by hand.
      if (!parse_number(value, o.level) || o.level < 0 || o.level > 2) return false;
    } else if (arg == "--threads") {
      if (!parse_number(value, o.threads) || o.threads > 64) return false;
    } else if (arg == "--order") {
      if (value == "bgra") {
        o.order = rkr::surface::PixelOrder::kBgra;
      } else if (value == "rgba") {
        o.order = rkr::surface::PixelOrder::kRgba;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: rk-raster-replay [--scene demo | --frame FILE] [--size WxH] [--scale S] [--level 0|1|2]\n"
                 "                        [--threads N] [--order bgra|rgba] [--out FILE] [--save-frame FILE]\n");
    return 2;
  }
  const auto level = o.level < 0 ? rkr::surface::detect_simd_level() : static_cast<rkr::surface::SimdLevel>(o.level);
  // Checked before any frame is loaded or built, since the renderer below is created with this
  // level.
  if (!rkr::surface::simd_level_supported(level)) {
    std::fprintf(stderr, "rk-raster-replay: this processor lacks kernel level %d\n", o.level);
    return 3;
  }
  try {
    rkr::imgui::CapturedFrame frame;
    if (!o.frame_file.empty()) {
      auto loaded = rkr::imgui::load_frame(o.frame_file);
      if (!loaded) {
        std::fprintf(stderr, "rk-raster-replay: %s\n", loaded.error().c_str());
        return 1;
      }
      frame = std::move(*loaded);
    } else {
      rkr::imgui::DemoScene scene(o.width, o.height, o.scale);
      rkr::imgui::Backend backend;
      frame = scene.settle(backend, kSettleFrames);
    }
    // Saved ahead of rendering, so the frame file is there even when the PNG cannot be written.
    if (!o.save_frame.empty()) {
      if (auto saved = rkr::imgui::save_frame(o.save_frame, frame); !saved) {
        std::fprintf(stderr, "rk-raster-replay: %s\n", saved.error().c_str());
        return 1;
      }
    }
    rkr::renderer::CpuRenderer renderer(o.order, o.threads, level);
    if (auto written = rkr::imgui::render_to_png(renderer, frame, o.out); !written) {
      std::fprintf(stderr, "rk-raster-replay: %s\n", written.error().c_str());
      return 1;
    }
    // Reports the values in effect, not the options: the frame's own size, the resolved level and
    // the renderer's thread count.
    std::printf("wrote %s (%llux%llu, %zu primitives, level %d, %u threads)\n", o.out.c_str(),
                static_cast<unsigned long long>(frame.width), static_cast<unsigned long long>(frame.height),
                frame.primitives.size(), static_cast<int>(level), renderer.threads());
  } catch (const rkr::ProgrammingError& e) {
    std::fprintf(stderr, "rk-raster-replay: %s\n", e.what());
    return 1;
  }
  return 0;
}
