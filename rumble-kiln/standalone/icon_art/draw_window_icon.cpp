// Draws the program's 256 x 256 window icon and writes it as a PNG file
// (run at build time; the program embeds the file). A dark teal rounded
// square with a teal wave line that settles into a flat bar, and two light
// teal dots beneath it. Shapes are distance fields, edges anti-aliased by
// their distance to the pixel centre.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "raster-kit/imgui/backend.hpp"

namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

// Premultiplied colour with alpha, composited source-over.
struct Pixel {
  double r = 0, g = 0, b = 0, a = 0;
  void over(Rgb c, double coverage) {
    r = c.r * coverage + r * (1.0 - coverage);
    g = c.g * coverage + g * (1.0 - coverage);
    b = c.b * coverage + b * (1.0 - coverage);
    a = coverage + a * (1.0 - coverage);
  }
};

double coverage_of(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

double rounded_square_distance(double x, double y) {
  constexpr double kInset = 12.0, kRadius = 54.0;
  constexpr double kHalf = kSize / 2.0 - kInset;
  const double qx = std::fabs(x - kSize / 2.0) - (kHalf - kRadius);
  const double qy = std::fabs(y - kSize / 2.0) - (kHalf - kRadius);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - kRadius;
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The wave: a damped swing from the left that is flat from x = 150 on.
std::vector<std::pair<double, double>> wave_points() {
  std::vector<std::pair<double, double>> points;
  constexpr double kStart = 54.0, kSettle = 150.0, kEnd = 202.0, kBaseline = 112.0;
  for (double x = kStart; x <= kSettle; x += 1.0) {
    const double t = (x - kStart) / (kSettle - kStart);
    const double amplitude = 46.0 * std::pow(1.0 - t, 1.6);
    points.emplace_back(x, kBaseline - amplitude * std::sin(2.0 * kPi * 2.25 * t));
  }
  points.emplace_back(kEnd, kBaseline);
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_window_icon <out.png>\n");
    return 2;
  }
  const Rgb top{0x13 / 255.0, 0x4a / 255.0, 0x52 / 255.0};
  const Rgb bottom{0x0a / 255.0, 0x2c / 255.0, 0x33 / 255.0};
  const Rgb wave{0x2e / 255.0, 0xc4 / 255.0, 0xb6 / 255.0};
  const Rgb dot{0xa6 / 255.0, 0xeb / 255.0, 0xe2 / 255.0};
  const auto points = wave_points();
  std::vector<std::uint32_t> pixels(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      Pixel p;
      const double shade = py / kSize;
      p.over(
          {top.r + (bottom.r - top.r) * shade, top.g + (bottom.g - top.g) * shade, top.b + (bottom.b - top.b) * shade},
          coverage_of(rounded_square_distance(px, py)));
      double line = 1e9;
      for (std::size_t i = 1; i < points.size(); ++i) {
        line = std::min(line, segment_distance(px, py, points[i - 1].first, points[i - 1].second, points[i].first,
                                               points[i].second));
      }
      p.over(wave, coverage_of(line - 7.0));
      for (const double cx : {108.0, 148.0}) p.over(dot, coverage_of(std::hypot(px - cx, py - 178.0) - 11.0));
      const auto byte = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
      };
      pixels[static_cast<std::size_t>(y * kSize + x)] =
          byte(p.r) | (byte(p.g) << 8) | (byte(p.b) << 16) | (byte(p.a) << 24);
    }
  }
  auto written = raster_kit::imgui::write_png(argv[1], pixels, kSize, kSize, raster_kit::surface::PixelOrder::kRgba);
  if (!written) {
    std::fprintf(stderr, "draw_window_icon: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
