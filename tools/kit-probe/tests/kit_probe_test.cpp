// kit-probe run as a program: the start-up language from the environment
// and the kit file, number text, and the atlas covering every kit text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the probe under `env -i` with the given variables and gives its
// standard output (the exit status must be 0).
std::string run_probe(const std::string& environment, const std::string& arguments) {
  // env -i empties the environment, so the language settings of the machine running the test do
  // not reach the probe. The line goes through a shell, which is why arguments may carry quotes,
  // as in file-icon ''.
  const std::string command = "env -i " + environment + " '" KIT_PROBE_PATH "' " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  std::array<char, 4096> buf;
  // The pipe is read to its end before pclose, so output longer than one buffer is collected
  // whole.
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.append(buf.data(), n);
  const int status = ::pclose(pipe);
  // A usage error (status 2) fails the test here, yet the output is still returned for the
  // caller's own comparison.
  EXPECT_EQ(status, 0) << command;
  return out;
}

// A directory of its own for one test, deleted with its contents at scope end. The path stays
// empty when creation failed, so a test checks it before use.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-probe-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string itself, so pattern holds the real name
    // afterwards.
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

// The cases fix the precedence: LANGUAGE before LANG, with unknown entries skipped (xx:ja gives
// ja), and LC_ALL before LANG, even when LC_ALL=C leads to English.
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

// Each call is a new process, so the fr of the third run can come only from the file the second
// one wrote.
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
  // Without a CJK font the glyphs command would report missing characters, so the fonts output
  // decides first whether the check makes sense.
  const std::string fonts = run_probe("", "fonts");
  if (fonts.starts_with("cjk none")) GTEST_SKIP() << "no CJK font found (fonts-noto-cjk is not installed)";
  EXPECT_EQ(run_probe("", "glyphs"), "missing 0\n");
}

TEST(KitProbe, IconsListsEveryIdWithItsNameAndShapeCount) {
  std::ifstream names(KIT_ICON_NAMES);
  ASSERT_TRUE(names);
  std::istringstream out(run_probe("", "icons"));
  std::string line;
  int id = 0;
  // id counts the lines read and doubles as the expected id; after the loop it is the number of
  // lines, which must be 256.
  for (; std::getline(out, line); ++id) {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    int got_id = -1;
    std::string name;
    int shapes = -1;
    std::string rest;
    ASSERT_TRUE(fields >> got_id >> name >> shapes);
    EXPECT_FALSE(fields >> rest);
    EXPECT_EQ(got_id, id);
    // Ids 0 to 229 are compared in step with the name list; 230 to 255 must print "-" and no
    // shapes.
    if (id < 230) {
      int listed_id = -1;
      std::string listed;
      ASSERT_TRUE(names >> listed_id >> listed);
      EXPECT_EQ(name, listed);
      EXPECT_GE(shapes, 1);
    } else {
      EXPECT_EQ(name, "-");
      EXPECT_EQ(shapes, 0);
    }
  }
  EXPECT_EQ(id, 256);
}

// An id without shapes, such as 230, prints nothing but still exits with 0. File extensions match
// in either case (Track.WAV), and a name with an unknown extension or none gives 197.
TEST(KitProbe, IconPrintsEachShapeAndFileIconTheId) {
  const struct {
    const char* arguments;
    const char* out;
  } cases[] = {
      {"icon 0", "path open 8 stroke\ncircle fill\ncircle fill\npath open 38 stroke\ncircle fill\ncircle fill\n"},
      {"icon 1", "circle stroke\npath closed 14 fill\n"},
      {"icon 104", "path closed 18 fill\n"},
      {"icon 195", "path closed 192 stroke\ncircle stroke\n"},
      {"icon 105", "rect fill\nrect fill\n"},
      {"icon 230", ""},
      {"file-icon Track.WAV", "57\n"},
      {"file-icon a.musicxml", "115\n"},
      {"file-icon notes.aif", "197\n"},
      {"file-icon README", "197\n"},
      {"file-icon ''", "197\n"},
      {"file-icon x.md", "54\n"},
      {"file-icon DATA.JSON", "56\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_probe("", c.arguments), c.out) << c.arguments;
}

}  // namespace
