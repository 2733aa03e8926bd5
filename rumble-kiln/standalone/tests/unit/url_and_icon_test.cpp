// URLs reach the handler as one argument with no shell between, and the
// built-in icon decodes to the picture the window shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "rumble-kiln/standalone/open_url.hpp"
#include "rumble-kiln/standalone/window_icon.hpp"

namespace rumble_kiln::shell::standalone {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test and removes it with its contents at scope end.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp replaces the X's in place, so the name must be a writable array and not a literal.
    char name[] = "/tmp/rk-standalone-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(UrlOpener, the_url_is_one_argument_and_shell_syntax_stays_text) {
  TempFolder dir;
  const fs::path handler = dir.path / "handler";
  const fs::path out = dir.path / "args";
  const fs::path marker = dir.path / "ran";
  {
    // The inner scope closes the script before it is run; Linux refuses to execute a file still
    // open for writing.
    std::ofstream script(handler);
    // Writes the argument count, then each argument on its own line, as printf repeats its format.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << "'\n";
  }
  ::chmod(handler.c_str(), 0755);
  UrlOpener opener(handler.string());
  // If a shell parsed this, the part after the semicolon would create the marker file.
  const std::string url = "https://example.invalid/?a=1&b=2;touch " + marker.string() + " $(id) `id` 'q' \"d\"";
  ASSERT_TRUE(opener.open(url).has_value());
  // Waits up to about two seconds for the handler to finish, since its output file is complete
  // only then.
  for (int i = 0; i < 200 && opener.reap_finished() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(opener.reap_finished(), 0u);
  EXPECT_EQ(read_all(out), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(UrlOpener, a_missing_handler_is_an_error_sentence) {
  UrlOpener opener("/nonexistent/rk-no-handler");
  const auto opened = opener.open("https://example.invalid");
  ASSERT_FALSE(opened.has_value());
  // rfind from position 0 tests for a prefix; the system's reason after it may vary.
  EXPECT_EQ(opened.error().rfind("could not start /nonexistent/rk-no-handler: ", 0), 0u) << opened.error();
}

TEST(WindowIcon, the_built_in_png_is_a_256_pixel_rounded_teal_square) {
  const auto icon = decode_png(embedded_icon_png());
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 256);
  ASSERT_EQ(icon->height, 256);
  ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // Rows run from the top with four bytes a pixel: (128, 230) starts at (230 * 256 + 128) * 4 =
  // 236032. The size checks above keep these offsets in range.
  const auto px = [&](int x, int y) { return &icon->rgba[static_cast<std::size_t>((y * 256 + x) * 4)]; };
  EXPECT_EQ(px(0, 0)[3], 0) << "outside the rounded corner";
  EXPECT_EQ(px(20, 20)[3], 0) << "the corner is rounded";
  const std::uint8_t* body = px(128, 230);
  EXPECT_EQ(body[3], 255);
  EXPECT_GT(body[1], body[0]) << "teal: more green than red";
  EXPECT_GT(body[2], body[0]);
  EXPECT_LT(body[1], 96) << "and dark";
  const std::uint8_t* bar = px(190, 112);  // the flat end of the wave
  EXPECT_GT(bar[1], 150);
  const std::uint8_t* dot = px(108, 178);
  EXPECT_GT(dot[0], 140) << "the dots are light";
}

TEST(WindowIcon, bytes_that_are_not_a_whole_png_decode_to_nothing) {
  const std::vector<std::uint8_t> garbage(64, 0x42);
  EXPECT_FALSE(decode_png(garbage).has_value());
  EXPECT_FALSE(decode_png({}).has_value());
  const auto png = embedded_icon_png();
  // Half of the real icon starts like a PNG, so this covers truncation, which the garbage bytes do
  // not.
  EXPECT_FALSE(decode_png(png.first(png.size() / 2)).has_value());
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone
