#pragma once
// A private ALSA configuration for tests: HOME points at a temporary folder
// whose .asoundrc defines a recording playback device over "null" (rk_out),
// a capture device reading a file (rk_in), an unopenable hardware device
// (rk_hw) and a plug over a named slave (rk_plugname). Set up before the
// first ALSA call of the test process (CTest runs each test in its own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace audio_core::testing {

class AlsaConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rk-alsa-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    out_file_ = dir_ / "out.raw";
    in_file_ = dir_ / "in.raw";
    {
      std::ofstream in(in_file_, std::ios::binary);
      for (int i = 0; i < 48000; ++i) {
        const std::int16_t v = static_cast<std::int16_t>((i % 100) * 100);
        in.write(reinterpret_cast<const char*>(&v), sizeof v);
        in.write(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
    std::ofstream rc(dir_ / ".asoundrc");
    rc << "pcm.rk_out {\n  type file\n  slave.pcm \"null\"\n  file \"" << out_file_.string()
       << "\"\n  format \"raw\"\n  hint { show on description \"recording\" }\n}\n"
       << "pcm.rk_in {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \"" << in_file_.string()
       << "\"\n  format \"raw\"\n  hint { show on description \"file input\" }\n}\n"
       << "pcm.rk_hw {\n  type hw\n  card 29\n  hint { show on description \"missing card\" }\n}\n"
       << "pcm.rk_plugname {\n  type plug\n  slave.pcm \"null\"\n}\n"
       << "pcm.rk_plughw {\n  type plug\n  slave.pcm { type hw card 0 }\n}\n";
    rc.close();
    setenv("HOME", dir_.c_str(), 1);
    unsetenv("ALSA_CONFIG_PATH");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
  std::filesystem::path out_file_;
  std::filesystem::path in_file_;
};

}  // namespace audio_core::testing
