#pragma once
// The CJK fallback font: looked for next to the running module and the
// executable (each folder and up to five ancestors, in the kit's font
// sub-folders, a Brotli-compressed copy before the plain one), then in the
// system's Noto Sans CJK collection. Found once per process and kept.
//
// Files found beside a program are outside input (an AppImage's ancestors
// include /tmp), so a candidate is skipped when its file, or any folder from
// the searched level down to it, is world-writable or owned by neither this
// user nor root; files and decoded streams over the size cap are skipped;
// and the bytes are accepted only when FreeType opens them as a font.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvix_kit::fonts {

inline constexpr std::size_t kCjkMaxBytes = 64u << 20;

struct CjkFont {
  std::filesystem::path path;        // empty when nothing was found
  std::vector<unsigned char> bytes;  // the font (decoded)
  int face_index = 0;                // the Simplified Chinese face of a collection
};

struct CjkSearchOptions {
  std::vector<std::filesystem::path> base_dirs;  // module folder, then executable folder
  std::vector<std::filesystem::path> system_files;
  std::size_t max_bytes = kCjkMaxBytes;
};

// The base folders: the module's, then the executable's unless it is the
// same folder (compared as canonical paths).
std::vector<std::filesystem::path> cjk_base_dirs(const std::optional<std::filesystem::path>& module_dir,
                                                 const std::optional<std::filesystem::path>& executable_dir);

// The search options of this process: the running module's and executable's
// folders (as canonical paths, each once) and the two system files.
CjkSearchOptions default_cjk_search_options();

// The candidates in search order.
std::vector<std::filesystem::path> cjk_candidates(const CjkSearchOptions& options);

// 12 bytes at least, starting with 00 01 00 00, "OTTO", "true" or "ttcf".
bool has_font_signature(std::span<const unsigned char> bytes);

// A Brotli stream decoded; none on a decoding error or past max_bytes.
std::optional<std::vector<unsigned char>> brotli_decode(std::span<const unsigned char> data, std::size_t max_bytes);

// The first candidate that loads, or an empty result.
CjkFont cjk_search(const CjkSearchOptions& options);

// The process's CJK font, searched on the first call (later and concurrent
// callers share the same bytes).
const CjkFont& cjk_fallback_font();

// The folder of the file holding the running code (the program, or the
// plug-in module), and of the running executable.
std::optional<std::filesystem::path> running_module_dir();
std::optional<std::filesystem::path> running_executable_dir();

}  // namespace orvix_kit::fonts
