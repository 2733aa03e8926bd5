#pragma once
// The unattended acceptance check: plays the first demo riff through the
// default rack at 48000 Hz, checks that the result is finite and audible, and
// writes a raw preview (preview.f32le: interleaved stereo little-endian f32,
// no header) and a JSON report (report.json) into a directory.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace engine::service::render {

inline constexpr std::uint32_t kAcceptanceSampleRate = 48000;
inline constexpr std::string_view kAcceptancePreviewFile = "preview.f32le";
inline constexpr std::string_view kAcceptanceReportFile = "report.json";

// The report text (also written, with a final newline, as report.json), or
// the error sentence. Files already written stay when a later step fails.
rk::expected<std::string, std::string> acceptance_smoke(const std::string& output_dir);

}  // namespace engine::service::render
