// Detection and in-place replacement of a fabricated AppImage.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>

#include "update-kit/release/appimage.hpp"
#include "update-kit/release/download.hpp"
#include "update-kit/tests/support/sandbox.hpp"

extern char** environ;

namespace update_kit::release {
namespace {

constexpr const char* kProbeOutput = "RK_APPIMAGE_PROBE_OUT";

// ELF magic, four bytes the check ignores, then "AI" and type 2.
std::string fake_appimage(const std::string& payload, char type = 2) {
  return std::string(
             "\x7f"
             "ELF"
             "\x02\x01\x01\x00"
             "AI",
             10) +
         type + payload;
}

Download record_for(const std::string& bytes) {
  return Download{"0.1.6",
                  "rumble-kiln-0.1.6-linux-x64.AppImage",
                  bytes.size(),
                  test::sha256_hex(bytes),
                  "https://downloads.invalid/x",
                  "linux-x64",
                  "x86_64",
                  "appimage"};
}

// Run by a copy of this test program that the tests below start with the
// environment of a case; reports what it detected.
TEST(AppImageProbe, ReportsDetection) {
  const char* out = std::getenv(kProbeOutput);
  if (out == nullptr) GTEST_SKIP() << "only run as the detection probe";
  const auto info = detect_running_appimage();
  std::ofstream file(out);
  if (info) {
    file << info->path << "\n" << info->identity.inode << "\n" << info->identity.size;
  } else {
    file << "none";
  }
}

class AppImage : public ::testing::Test {
 protected:
  void SetUp() override {
    appimage_ = dir_ / "Rumble_Kiln.AppImage";
    old_bytes_ = fake_appimage(std::string(5000, 'o'));
    test::write_bytes(appimage_, old_bytes_, 0755);
    new_bytes_ = fake_appimage(std::string(7000, 'n'));
    staged_ = dir_ / "rumble-kiln-0.1.6-linux-x64.AppImage";
    test::write_bytes(staged_, new_bytes_, 0644);
    record_ = record_for(new_bytes_);
  }
  AppImageInfo identity() const {
    auto info = read_appimage_identity(appimage_.string());
    EXPECT_TRUE(info.has_value());
    return info.value_or(AppImageInfo{});
  }

  // Starts `program` with APPIMAGE and APPDIR as given (nullopt: unset) and
  // returns what the probe reported.
  std::string probe(const std::filesystem::path& program, const std::optional<std::string>& appimage,
                    const std::optional<std::string>& appdir) const {
    const std::filesystem::path out = dir_ / "probe.txt";
    std::filesystem::remove(out);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("APPIMAGE=") || entry.starts_with("APPDIR=") || entry.starts_with(kProbeOutput)) continue;
      env.emplace_back(entry);
    }
    if (appimage) env.push_back("APPIMAGE=" + *appimage);
    if (appdir) env.push_back("APPDIR=" + *appdir);
    env.push_back(std::string(kProbeOutput) + "=" + out.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string filter = "--gtest_filter=AppImageProbe.*";
    char* argv[] = {path.data(), filter.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return "spawn failed";
    int status = 0;
    ::waitpid(pid, &status, 0);
    return test::read_bytes(out);
  }

  test::TempDir dir_;
  std::filesystem::path appimage_;
  std::filesystem::path staged_;
  std::string old_bytes_;
  std::string new_bytes_;
  Download record_;
};

TEST_F(AppImage, IsDetectedOnlyFromItsOwnUsrBin) {
  const std::filesystem::path appdir = dir_ / "mount";
  std::filesystem::create_directories(appdir / "usr/bin");
  std::filesystem::create_directories(dir_ / "mount/usr/binaries");
  const std::filesystem::path inside = appdir / "usr/bin/rumble-kiln";
  const std::filesystem::path sibling = appdir / "usr/binaries/rumble-kiln";
  for (const auto& copy : {inside, sibling}) {
    std::filesystem::copy_file("/proc/self/exe", copy);
    ::chmod(copy.c_str(), 0755);
  }
  std::filesystem::create_directory_symlink(appdir, dir_ / "mount-link");
  std::filesystem::create_symlink(appimage_, dir_ / "link.AppImage");
  const std::filesystem::path wrong_type = dir_ / "type1.AppImage";
  test::write_bytes(wrong_type, fake_appimage("x", 1), 0755);

  const std::string found =
      fmt::format("{}\n{}\n{}", appimage_.string(), test::file_inode(appimage_), old_bytes_.size());
  struct Case {
    const char* name;
    std::filesystem::path program;
    std::optional<std::string> appimage;
    std::optional<std::string> appdir;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"running from $APPDIR/usr/bin", inside, appimage_.string(), appdir.string(), found},
      {"APPDIR through a symbolic link", inside, appimage_.string(), (dir_ / "mount-link").string(), found},
      {"no APPIMAGE", inside, std::nullopt, appdir.string(), "none"},
      {"no APPDIR", inside, appimage_.string(), std::nullopt, "none"},
      {"executable in a sibling of usr/bin", sibling, appimage_.string(), appdir.string(), "none"},
      {"APPDIR elsewhere", inside, appimage_.string(), dir_.path().string(), "none"},
      {"APPDIR is the root", inside, appimage_.string(), "/", "none"},
      {"APPDIR missing", inside, appimage_.string(), (dir_ / "gone").string(), "none"},
      {"relative APPIMAGE", inside, "Rumble_Kiln.AppImage", appdir.string(), "none"},
      {"APPIMAGE a symbolic link", inside, (dir_ / "link.AppImage").string(), appdir.string(), "none"},
      {"wrong signature", inside, wrong_type.string(), appdir.string(), "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(c.program, c.appimage, c.appdir), c.expected) << c.name;
}

TEST_F(AppImage, OpensOnlyRegularFilesWithTheSignature) {
  test::write_bytes(dir_ / "short", std::string("\x7f"
                                                "ELF"
                                                "\x02",
                                                5));
  test::write_bytes(dir_ / "script", "#!/bin/sh\necho hello\n");
  std::filesystem::create_symlink(appimage_, dir_ / "link");
  std::filesystem::create_directory(dir_ / "folder");
  const struct {
    const char* name;
    std::string error;
  } refusals[] = {
      {"missing", "No such file or directory (os error 2)"},
      {"folder", std::string(kNotRegularAppImage)},
      {"link", std::string(kNotRegularAppImage)},
      {"short", "failed to fill whole buffer"},
      {"script", std::string(kNotSupportedAppImage)},
  };
  for (const auto& r : refusals) {
    const auto opened = open_checked_appimage(dir_ / r.name);
    ASSERT_FALSE(opened.has_value()) << r.name;
    EXPECT_EQ(opened.error(), r.error) << r.name;
  }
  const auto opened = open_checked_appimage(appimage_);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(::lseek(opened->get(), 0, SEEK_CUR), 0);
  EXPECT_FALSE(read_appimage_identity("Rumble_Kiln.AppImage").has_value());
  EXPECT_FALSE(read_appimage_identity("").has_value());
}

TEST_F(AppImage, InstallReplacesTheFileAtomicallyKeepingItsMode) {
  const AppImageInfo info = identity();
  const ino_t old_inode = test::file_inode(appimage_);
  const auto result = install_appimage(info, staged_, record_);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(test::read_bytes(appimage_), new_bytes_);
  EXPECT_EQ(test::file_mode(appimage_), 0755u);
  EXPECT_NE(test::file_inode(appimage_), old_inode);
  EXPECT_EQ(test::read_bytes(staged_), new_bytes_) << "the staged file stays in the cache";
  EXPECT_TRUE(test::temp_names(dir_.path()).empty());
  // The recorded identity is now stale: a second install is refused.
  EXPECT_EQ(install_appimage(info, staged_, record_).error(), kAppImageChanged);
}

TEST_F(AppImage, RefusesAnAppImageChangedAfterStartup) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
  } changes[] = {
      {"touched",
       [](const std::filesystem::path& p) {
         const timespec times[2] = {{0, UTIME_NOW}, {1'000'000'000, 5}};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
      {"appended", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "more"; }},
      {"replaced",
       [this](const std::filesystem::path& p) {
         test::write_bytes(dir_ / "other", old_bytes_, 0755);
         std::filesystem::rename(dir_ / "other", p);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    test::write_bytes(appimage_, old_bytes_, 0755);
    const AppImageInfo info = identity();
    c.change(appimage_);
    const std::string before = test::read_bytes(appimage_);
    const auto result = install_appimage(info, staged_, record_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kAppImageChanged);
    EXPECT_EQ(test::read_bytes(appimage_), before);
    EXPECT_TRUE(test::temp_names(dir_.path()).empty());
  }
}

TEST_F(AppImage, AnotherInstanceHoldingTheFileWins) {
  const AppImageInfo info = identity();
  // Another instance's replacement holds the lock on its own open file.
  const int other = ::open(appimage_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const auto result = install_appimage(info, staged_, record_);
  ::close(other);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kAppImageBusy);
  EXPECT_EQ(test::read_bytes(appimage_), old_bytes_);
  EXPECT_TRUE(install_appimage(info, staged_, record_).has_value()) << "the lock went with the other instance";
}

TEST_F(AppImage, RefusesStagedFilesThatAreNotTheRelease) {
  const AppImageInfo info = identity();
  Download other_record = record_for(new_bytes_ + "!");
  other_record.size = new_bytes_.size();
  EXPECT_EQ(install_appimage(info, staged_, other_record).error(), kStagedFailedVerification);
  test::write_bytes(dir_ / "not-an-appimage", "plain text, not an executable");
  EXPECT_EQ(install_appimage(info, dir_ / "not-an-appimage", record_).error(), kNotSupportedAppImage);
  EXPECT_EQ(test::read_bytes(appimage_), old_bytes_);
  EXPECT_EQ(test::file_inode(appimage_), info.identity.inode);
  EXPECT_TRUE(test::temp_names(dir_.path()).empty());
}

TEST_F(AppImage, AnUnwritableFolderGivesThePermissionErrorWithTheTemporaryPath) {
  const AppImageInfo info = identity();
  std::string error;
  if (::geteuid() == 0) {
    // Root may write anywhere: try as an ordinary user instead.
    error = test::run_in_child([&] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("cannot drop privileges");
      auto result = install_appimage(info, staged_, record_);
      return result ? std::string("installed") : result.error();
    });
  } else {
    ::chmod(dir_.path().c_str(), 0555);
    auto result = install_appimage(info, staged_, record_);
    ::chmod(dir_.path().c_str(), 0755);
    error = result ? std::string("installed") : result.error();
  }
  const std::string prefix = "Permission denied (os error 13) at path \"" + dir_.path().string() + "/.tmp";
  EXPECT_TRUE(error.starts_with(prefix)) << error;
  EXPECT_EQ(error.size(), prefix.size() + 7) << error;  // six characters and the closing quote
  EXPECT_EQ(test::read_bytes(appimage_), old_bytes_);
  EXPECT_EQ(test::file_inode(appimage_), info.identity.inode);
}

TEST_F(AppImage, AKillDuringTheCopyLeavesTheOldFileWhole) {
  const std::string big_new = fake_appimage(std::string(48 << 20, 'N'));
  test::write_bytes(staged_, big_new, 0644);
  const Download big_record = record_for(big_new);
  int killed_early = 0;
  for (const int delay_ms : {0, 2, 5, 10, 20, 40}) {
    SCOPED_TRACE(delay_ms);
    test::write_bytes(appimage_, old_bytes_, 0755);
    const AppImageInfo info = identity();
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto result = install_appimage(info, staged_, big_record);
      ::_exit(result ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string now = test::read_bytes(appimage_);
    if (WIFSIGNALED(status)) {
      ++killed_early;
      EXPECT_TRUE(now == old_bytes_ || now == big_new) << "a partial AppImage after a kill";
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(now, big_new);
    }
    for (const auto& name : test::temp_names(dir_.path())) std::filesystem::remove(dir_ / name);
  }
  EXPECT_GT(killed_early, 0);
}

}  // namespace
}  // namespace update_kit::release
