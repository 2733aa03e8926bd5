/*
 * Finds one CJK font at run time and hands out its bytes with the index of the face to use. Base
 * folders are expanded into candidate paths; each file is read under a size cap, decoded if it is
 * Brotli, checked by signature and opened with FreeType, and the first to pass ends the search.
 * Failed steps give empty optionals, so a bad file only moves the search on to the next one. The
 * result sits in a static behind a once flag, the only state callers share.
 */
#include "orvix-kit/fonts/cjk_search.hpp"

#include <brotli/decode.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>

namespace orvix_kit::fonts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubFolders[] = {"share/velmora-software/fonts", "Resources/fonts", "resources/fonts",
                                            "fonts"};
constexpr std::string_view kNames[] = {"NotoSansCJKsc-Regular.otf.br", "NotoSansCJKsc-Regular.otf"};
constexpr std::size_t kBrotliChunk = 4096;
// Reserved before decoding so that appending 4096-byte chunks seldom has to move the buffer; a
// smaller max_bytes lowers it.
constexpr std::size_t kBrotliInitialCapacity = 16u << 20;

// Not writable by others and owned by this user or root.
bool trusted(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  if ((st.st_mode & S_IWOTH) != 0) return false;
  return st.st_uid == 0 || st.st_uid == ::getuid();
}

// The file and every folder from the searched level down to it.
bool trusted_below(const fs::path& level, const fs::path& file) {
  // With level /opt/app and a file in /opt/app/fonts, the file, the fonts folder and /opt/app are
  // checked, and /opt is not.
  if (!trusted(file)) return false;
  for (fs::path dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (!trusted(dir)) return false;
    // Tested after the check, so the level itself is covered; the second condition ends the walk
    // at the root, which is its own parent.
    if (dir == level || dir == dir.parent_path()) break;
  }
  return true;
}

std::optional<std::vector<unsigned char>> read_capped(const fs::path& p, std::size_t max_bytes) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  // Compared before the buffer is allocated, so an oversized file costs no memory.
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after its size was taken reads short and is refused, not returned with
  // zeros at its end.
  if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

// FreeType opens the bytes; for a collection, the face whose family names
// Simplified Chinese (else the first).
std::optional<int> freetype_face(const std::vector<unsigned char>& bytes) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  std::optional<int> chosen;
  FT_Face face = nullptr;
  // Face index -1 only asks how many faces the data holds; the real ones are opened by index
  // below.
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), -1, &face) == 0) {
    const FT_Long faces = face->num_faces;
    FT_Done_Face(face);
    for (FT_Long i = 0; i < faces; ++i) {
      if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), i, &face) != 0) continue;
      const std::string_view family = face->family_name != nullptr ? face->family_name : "";
      const bool simplified = family.ends_with(" SC");
      FT_Done_Face(face);  // the family name goes with the face
      // The first face that opens is kept as a fallback until an SC one replaces it: families
      // ending in JP, KR and SC choose 0, then 2.
      if (!chosen || simplified) chosen = static_cast<int>(i);
      if (simplified) break;
    }
  }
  FT_Done_FreeType(lib);
  return chosen;
}

std::optional<CjkFont> load_candidate(const fs::path& p, std::size_t max_bytes) {
  auto bytes = read_capped(p, max_bytes);
  if (!bytes) return std::nullopt;
  if (p.extension() == ".br") {
    // The cap applies a second time here, to the decoded size, since a small compressed file can
    // expand far past it.
    bytes = brotli_decode(*bytes, max_bytes);
    if (!bytes) return std::nullopt;
  }
  if (!has_font_signature(*bytes)) return std::nullopt;
  const auto face = freetype_face(*bytes);
  if (!face) return std::nullopt;
  // The decoder's reservation can exceed the font's size, and the fallback font keeps this buffer
  // for the life of the process.
  bytes->shrink_to_fit();
  return CjkFont{p, std::move(*bytes), *face};
}

std::optional<fs::path> canonical_dir(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

}  // namespace

bool has_font_signature(std::span<const unsigned char> b) {
  // This also keeps the four-byte compares below inside the data.
  if (b.size() < 12) return false;
  static constexpr unsigned char kSigs[4][4] = {
      {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
  for (const auto& s : kSigs) {
    if (std::memcmp(b.data(), s, 4) == 0) return true;
  }
  return false;
}

std::optional<std::vector<unsigned char>> brotli_decode(std::span<const unsigned char> data, std::size_t max_bytes) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(std::min(kBrotliInitialCapacity, max_bytes));
  unsigned char chunk[kBrotliChunk];
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  bool ok = false;
  while (true) {
    // Input is fed in slices: 10000 bytes go in as 4096, 4096 and 1808. Empty data gives a slice
    // of 0 and ends as a failure.
    const std::size_t take = std::min(kBrotliChunk, data.size() - offset);
    std::size_t avail_in = take;
    const std::uint8_t* next_in = data.data() + offset;
    // One slice can expand to many chunks, so output is drained until the decoder wants more
    // input, finishes or fails.
    do {
      std::size_t avail_out = sizeof chunk;
      std::uint8_t* next_out = chunk;
      result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      const std::size_t produced = sizeof chunk - avail_out;
      // Checked before the append, so the output never grows past max_bytes.
      if (out.size() + produced > max_bytes) {
        result = BROTLI_DECODER_RESULT_ERROR;
        break;
      }
      out.insert(out.end(), chunk, chunk + produced);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Advances only by what the decoder consumed; avail_in holds the bytes it left.
    offset += take - avail_in;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes left over after the end of the stream make the whole input invalid.
      ok = offset == data.size();
      break;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) break;
    if (offset >= data.size()) break;  // the stream ended early
  }
  BrotliDecoderDestroyInstance(state);
  if (!ok) return std::nullopt;
  return out;
}

namespace {

// Each candidate beside the program with the searched level it belongs to.
struct Candidate {
  fs::path level;
  fs::path file;
};

std::vector<Candidate> program_candidates(const CjkSearchOptions& options) {
  std::vector<Candidate> out;
  for (const fs::path& base : options.base_dirs) {
    fs::path level = base;
    // The base and up to five ancestors, eight paths each: /opt/app gives /opt/app, /opt and /, so
    // 24 candidates.
    for (int up = 0; up < 6; ++up) {
      for (std::string_view sub : kSubFolders) {
        for (std::string_view name : kNames) out.push_back({level, level / sub / name});
      }
      // Stops once the root, or the first part of a relative path, has been listed.
      if (level == level.parent_path() || level.parent_path().empty()) break;
      level = level.parent_path();
    }
  }
  return out;
}

}  // namespace

std::vector<fs::path> cjk_candidates(const CjkSearchOptions& options) {
  std::vector<fs::path> out;
  for (const Candidate& c : program_candidates(options)) out.push_back(c.file);
  for (const fs::path& f : options.system_files) out.push_back(f);
  return out;
}

CjkFont cjk_search(const CjkSearchOptions& options) {
  for (const Candidate& c : program_candidates(options)) {
    std::error_code ec;
    // The error code overload makes a missing or unreadable path a plain skip instead of an
    // exception.
    if (!fs::is_regular_file(c.file, ec) || !trusted_below(c.level, c.file)) continue;
    if (auto font = load_candidate(c.file, options.max_bytes)) return std::move(*font);
  }
  // Reached only when nothing beside the program loaded.
  for (const fs::path& f : options.system_files) {
    std::error_code ec;
    if (!fs::is_regular_file(f, ec)) continue;
    if (auto font = load_candidate(f, options.max_bytes)) return std::move(*font);
  }
  return {};
}

std::optional<fs::path> running_module_dir() {
  Dl_info info{};
  // Looks up the address of this very function, so code built into a plug-in finds the plug-in's
  // folder, not its host's.
  if (::dladdr(reinterpret_cast<const void*>(&running_module_dir), &info) == 0 || info.dli_fname == nullptr) {
    return std::nullopt;
  }
  // dladdr reports the name the program was started by ("./prog"): folders
  // compare as canonical paths.
  const fs::path parent = fs::path(info.dli_fname).parent_path();
  return canonical_dir(parent.empty() ? fs::path(".") : parent);
}

std::optional<fs::path> running_executable_dir() {
  std::error_code ec;
  // Linux keeps this link pointing at the running executable, whatever name it was started by.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return canonical_dir(exe.parent_path());
}

std::vector<fs::path> cjk_base_dirs(const std::optional<fs::path>& module_dir,
                                    const std::optional<fs::path>& executable_dir) {
  std::vector<fs::path> dirs;
  for (const auto& d : {module_dir, executable_dir}) {
    if (!d) continue;
    // A folder that cannot be resolved stays in the list as given.
    const fs::path c = canonical_dir(*d).value_or(*d);
    if (std::find(dirs.begin(), dirs.end(), c) == dirs.end()) dirs.push_back(c);
  }
  return dirs;
}

CjkSearchOptions default_cjk_search_options() {
  CjkSearchOptions o;
  o.base_dirs = cjk_base_dirs(running_module_dir(), running_executable_dir());
  o.system_files = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc"};
  return o;
}

const CjkFont& cjk_fallback_font() {
  static std::once_flag once;
  static CjkFont font;
  // Concurrent first callers wait here until the search ends. An empty result is kept too, so a
  // font installed later is not seen by this process.
  std::call_once(once, [] { font = cjk_search(default_cjk_search_options()); });
  return font;
}

}  // namespace orvix_kit::fonts
