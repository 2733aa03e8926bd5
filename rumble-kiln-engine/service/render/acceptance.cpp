/*
 * Runs one offline render and turns it into a preview, a report and a returned string, or into an
 * error sentence. Control passes straight down acceptance_smoke: directory check, render, peak
 * test, interleaving, finiteness test, then the two writes. Each step that can fail returns early,
 * so nothing is written until the audio has passed both tests, and the report is written only
 * after the preview succeeded. The helpers above it keep no state between calls.
 */
#include "rumble-kiln-engine/service/render/acceptance.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/render/offline.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"

namespace engine::service::render {
namespace {

static_assert(std::endian::native == std::endian::little, "preview samples are written as stored");

constexpr float kAudibleFloor = 1e-4f;  // about -80 dBFS

// A number in its shortest round-trip form, independent of the locale.
template <typename T>
std::string number_text(T value) {
  // The shortest form of a double or a 64-bit integer takes at most 24 characters, so 64 are
  // enough and the error code of to_chars can be left unread.
  std::array<char, 64> buf{};
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
  return std::string(buf.data(), end);
}

// The report object, indented by two spaces, members in sorted byte order.
std::string report_json(std::size_t frames, float peak) {
  // Values are ready JSON text, so strings carry their own quotes and nothing is escaped later.
  // "audible" can be a constant because the caller gets here only after the peak test. A peak of
  // 0.1f prints as 0.10000000149011612.
  const std::array<std::pair<std::string_view, std::string>, 7> members = {{
      {"audible", "true"},
      {"frames", number_text(frames)},
      {"peak", number_text(static_cast<double>(peak))},  // the f32 widened to a double
      {"product", "\"rumble-kiln\""},
      {"sampleRate", number_text(kAcceptanceSampleRate)},
      {"schema", "\"rumble-kiln.acceptance-smoke.v1\""},
      {"version", "\"0.1.5\""},
  }};
  std::string text = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += fmt::format("  \"{}\": {}{}\n", members[i].first, members[i].second, i + 1 < members.size() ? "," : "");
  }
  text += "}";
  return text;
}

std::string system_message(int error) { return std::generic_category().message(error); }

// Writes the bytes to a new or truncated file; the system's message on failure.
rk::expected<void, std::string> write_bytes(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return rk::unexpected(system_message(errno));
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // Saved before fclose, which may overwrite errno.
  const int write_error = errno;
  // Closing flushes buffered bytes, so a full disk may show up only here. It runs after a failed
  // write too, so the handle is not leaked.
  const bool closed = std::fclose(file) == 0;
  if (!written) return rk::unexpected(system_message(write_error));
  if (!closed) return rk::unexpected(system_message(errno));
  return {};
}

}  // namespace

rk::expected<std::string, std::string> acceptance_smoke(const std::string& output_dir) {
  const std::filesystem::path dir(output_dir);
  std::error_code ec;
  // The error_code overload doesn't throw; a failed lookup reads as false and gives the same
  // message as a missing directory.
  if (!std::filesystem::is_directory(dir, ec)) {
    return rk::unexpected(fmt::format("output directory does not exist: {}", output_dir));
  }

  const std::vector<float> riff = render_demo_riff(kAcceptanceSampleRate, 0);
  const StereoBuffers out = render_offline(domain::rack::default_rack_state(), kAcceptanceSampleRate, riff);

  float peak = 0.0f;  // a NaN sample never wins over a number
  for (const auto* channel : {&out.left, &out.right}) {
    for (float s : *channel) {
      if (std::abs(s) > peak) peak = std::abs(s);
    }
  }
  // If every sample is NaN, peak stays 0 and fails the first test; an infinite peak passes it and
  // is caught by the second.
  if (!(peak > kAudibleFloor) || !std::isfinite(peak)) {
    return rk::unexpected(fmt::format("rendered bass chain produced non-audible peak: {}", static_cast<double>(peak)));
  }

  const std::vector<float> pcm = interleave_stereo(out.left, out.right);
  for (float s : pcm) {
    // Catches a NaN among good samples, which the peak loop skips.
    if (!std::isfinite(s)) return rk::unexpected(std::string("rendered bass chain produced non-finite PCM sample"));
  }
  if (auto written = write_bytes(dir / kAcceptancePreviewFile, pcm.data(), pcm.size() * sizeof(float)); !written) {
    return rk::unexpected(fmt::format("failed to write PCM preview: {}", written.error()));
  }

  // The report has a fixed shape written by hand, so serialising it cannot
  // fail.
  const std::string text = report_json(riff.size(), peak);
  const std::string file_text = text + "\n";
  if (auto written = write_bytes(dir / kAcceptanceReportFile, file_text.data(), file_text.size()); !written) {
    return rk::unexpected(fmt::format("failed to write acceptance report: {}", written.error()));
  }
  return text;
}

}  // namespace engine::service::render
