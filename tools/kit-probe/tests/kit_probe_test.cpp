// kit-probe run as a program: the start-up language from the environment
// and the kit file, number text, and the atlas covering every kit text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the probe under `env -i` with the given variables and gives its
// standard output (the exit status must be 0).
std::string run_probe(const std::string& environment, const std::string& arguments) {
  const std::string command = "env -i " + environment + " '" KIT_PROBE_PATH "' " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.append(buf.data(), n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-probe-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(KitProbe, LanguageFromTheLocaleEnvironment) {
  const struct {
    const char* environment;
    const char* code;
  } cases[] = {
      {"LANGUAGE=de:fr LANG=en_US.UTF-8", "de\n"},
      {"LANG=cmn", "en\n"},
      {"LANG=C", "en\n"},
      {"", "en\n"},
      {"LC_ALL=C LANG=de_DE.UTF-8", "en\n"},
      {"LC_ALL=fr_FR.UTF-8 LANG=de_DE.UTF-8", "fr\n"},
      {"LANG=pt_BR@euro", "pt\n"},
      {"LANGUAGE=xx:ja LANG=de_DE.UTF-8", "ja\n"},
      {"LANG=zh_TW.UTF-8", "zh-Hant\n"},
      {"LANG=zh_CN.UTF-8", "zh-CN\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_probe(c.environment, "language"), c.code) << c.environment;
}

TEST(KitProbe, SelectionPersistsAcrossRunsOverTheLocale) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = (dir.path() / "kit-memory.json").string();
  EXPECT_EQ(run_probe("LANG=de_DE.UTF-8", "language --memory-file '" + file + "'"), "de\n");
  EXPECT_EQ(run_probe("LANG=de_DE.UTF-8", "language --memory-file '" + file + "' --select fr"), "fr\n");
  EXPECT_EQ(run_probe("LANG=de_DE.UTF-8", "language --memory-file '" + file + "'"), "fr\n");
  // Without the file the locale decides again.
  EXPECT_EQ(run_probe("LANG=de_DE.UTF-8", "language"), "de\n");
}

TEST(KitProbe, FormatPutsTheLanguageSeparatorOnTheSignedNumber) {
  EXPECT_EQ(run_probe("", "format --lang de --decimals 2 --plus 1.3"), "+1,30\n");
  EXPECT_EQ(run_probe("", "format --lang en --decimals 1 --unit dB 1.26"), "1.3 dB\n");
}

TEST(KitProbe, EveryKitTextHasItsGlyphsWithTheCjkFont) {
  const std::string fonts = run_probe("", "fonts");
  if (fonts.starts_with("cjk none")) GTEST_SKIP() << "no CJK font found (fonts-noto-cjk is not installed)";
  EXPECT_EQ(run_probe("", "glyphs"), "missing 0\n");
}

}  // namespace
