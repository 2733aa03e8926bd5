/*
 * Checks how the VST3 bundle is installed from a program folder into a folder the user chose,
 * working on real files below a temporary data home. The fixture lays out a small source bundle,
 * and the tests install it, disturb the source or the target, install again and compare the error
 * text, the file trees or the inodes. Together they cover the ownership marker, the lock file,
 * refused links, recovery after an interrupted swap, and the checks on the source. The last test,
 * built only when both of its path macros are defined, loads a really built bundle in a plug-in
 * host.
 */
#include "rumble-kiln/state/desktop/vst3_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "rumble-kiln/state/desktop/process.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state::desktop {
namespace {

namespace fs = std::filesystem;

// Tests that need a changed build append white space to this text, which alters the bytes of
// build.json but not what the JSON says.
constexpr const char* kDescription =
    "{\"schema\": \"velmora.vst3-bundle.v1\", \"product\": \"rumble-kiln\", \"platform\": \"linux\", "
    "\"version\": \"1\", \"binarySha256\": \"aa\"}";

// Every file below a folder with its bytes, and every link with its target.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Links have to be tested first, because is_regular_file follows a link and would record the
    // bytes of its target instead.
    if (e.is_symlink()) {
      tree[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      tree[rel] = test::read_file(e.path());
    } else {
      // Folders get an entry too, so an empty folder that is left over or missing shows up in a
      // comparison.
      tree[rel] = "/";
    }
  }
  return tree;
}

// A source bundle and an empty place to install it, new for each test. The paths are built from
// home.root() in their initializers, so home has to stay the first member.
struct Installer : ::testing::Test {
  test::DataHome home;
  fs::path program = home.root() / "prog";
  fs::path source = program / "plugins" / "RumbleKiln.vst3" / "Contents";
  fs::path daw = home.root() / "daw";
  fs::path target = daw / "RumbleKiln.vst3";

  Installer() {
    test::write_file(source / "Resources" / "build.json", kDescription);
    test::write_file(source / "x86_64-linux" / "RumbleKiln.so", "binary v1");
    test::write_file(source / "Resources" / "moduleinfo.json", "{}");
  }
  rk::expected<fs::path, std::string> install(const fs::path& chosen, const InstallSeams& seams = {}) {
    return install_vst3_bundle_from(program, kAppId, kBundleStem, chosen, seams);
  }
  // The error, or where it installed.
  std::string failure(const fs::path& chosen, const InstallSeams& seams = {}) {
    // Folding both outcomes into one string lets a test check either with one comparison, and an
    // install that should have failed shows where it went.
    auto r = install(chosen, seams);
    return r ? "installed at " + r->string() : r.error();
  }
  // An earlier install of ours into the target.
  void install_once() { ASSERT_EQ(failure(daw), "installed at " + target.string()); }
};

TEST_F(Installer, first_install_copies_the_bundle_with_marker_and_lock) {
  install_once();
  EXPECT_TRUE(fs::is_regular_file(target / ".install.lock"));
  EXPECT_EQ(test::read_file(target / "Contents" / ".velmora-store-install"), "velmora-software.RumbleKiln");
  auto installed = tree_of(target / "Contents");
  // The marker is the one entry the install adds inside Contents. Without it the tree must equal
  // the source exactly.
  installed.erase(".velmora-store-install");
  EXPECT_EQ(installed, tree_of(source));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(target)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".install.lock", "Contents"})) << "no staging or previous contents left";
}

TEST_F(Installer, the_same_build_is_not_copied_again_and_a_new_build_replaces_it) {
  install_once();
  const fs::path binary = target / "Contents" / "x86_64-linux" / "RumbleKiln.so";
  struct stat before {};
  ASSERT_EQ(::stat(binary.c_str(), &before), 0);
  install_once();
  struct stat after {};
  ASSERT_EQ(::stat(binary.c_str(), &after), 0);
  // The same inode with the same modification time shows that the file was neither replaced nor
  // written again.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);

  test::write_file(source / "x86_64-linux" / "RumbleKiln.so", "binary v2");
  test::write_file(source / "Resources" / "build.json", std::string(kDescription) + " ");
  install_once();
  EXPECT_EQ(test::read_file(binary), "binary v2");
  EXPECT_FALSE(fs::exists(target / ".previous-contents"));
}

TEST_F(Installer, a_folder_bearing_the_bundle_name_in_any_case_is_used_itself) {
  // The chosen folder differs from the bundle name only by case, so Contents goes straight into it
  // and no second bundle folder is nested inside.
  const fs::path chosen = daw / "rumblekiln.VST3";
  ASSERT_EQ(failure(chosen), "installed at " + chosen.string());
  EXPECT_TRUE(fs::is_regular_file(chosen / "Contents" / "x86_64-linux" / "RumbleKiln.so"));
  EXPECT_FALSE(fs::exists(chosen / "RumbleKiln.vst3"));
}

TEST_F(Installer, contents_of_another_installer_are_refused_and_left_untouched) {
  const std::string foreign =
      "VST3 export failed: Another installation owns this VST3 folder. Remove the existing plug-in with its "
      "installer and reopen the Store app.";
  // Contents that hold no marker count as someone else's.
  test::write_file(target / "Contents" / "x86_64-linux" / "RumbleKiln.so", "someone else's");
  const auto before = tree_of(target / "Contents");
  EXPECT_EQ(failure(daw), foreign);
  EXPECT_EQ(tree_of(target / "Contents"), before);
  // This marker is the right text plus one letter, so a check that only compared the beginning
  // would accept it.
  test::write_file(target / "Contents" / ".velmora-store-install", "velmora-software.RumbleKilnX");
  EXPECT_EQ(failure(daw), foreign) << "a marker of other text";
  EXPECT_EQ(test::read_file(target / "Contents" / "x86_64-linux" / "RumbleKiln.so"), "someone else's");
}

TEST_F(Installer, links_in_the_target_are_refused_as_redirected) {
  const std::string redirected = "VST3 export failed: The VST3 installation path is redirected.";
  const fs::path elsewhere = home.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(daw);
  // First case: the bundle folder itself is a link. The empty folder behind it shows that nothing
  // was written through the link.
  fs::create_directory_symlink(elsewhere, target);
  EXPECT_EQ(failure(daw), redirected);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(target);

  fs::create_directories(target);
  // The link points at a file that doesn't exist. Opening the lock for creation through it would
  // make that file outside the target, which the check below rules out.
  fs::create_symlink(elsewhere / "lock", target / ".install.lock");
  EXPECT_EQ(failure(daw), redirected);
  EXPECT_FALSE(fs::exists(elsewhere / "lock"));
  fs::remove(target / ".install.lock");

  install_once();
  fs::remove(target / "Contents" / ".velmora-store-install");
  // The linked marker holds the right text, so the refusal has to come from its being a link and
  // not from its content.
  test::write_file(elsewhere / "marker", "velmora-software.RumbleKiln");
  fs::create_symlink(elsewhere / "marker", target / "Contents" / ".velmora-store-install");
  EXPECT_EQ(failure(daw), redirected) << "a linked marker";
}

TEST_F(Installer, contents_left_aside_by_an_interrupted_install_are_restored) {
  install_once();
  // Recreates the state between the two renames of a swap: the old contents have been moved aside
  // and the new ones haven't arrived.
  fs::rename(target / "Contents", target / ".previous-contents");
  const fs::path binary = target / ".previous-contents" / "x86_64-linux" / "RumbleKiln.so";
  struct stat before {};
  ASSERT_EQ(::stat(binary.c_str(), &before), 0);
  install_once();
  EXPECT_FALSE(fs::exists(target / ".previous-contents"));
  struct stat after {};
  ASSERT_EQ(::stat((target / "Contents" / "x86_64-linux" / "RumbleKiln.so").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the same build is moved back, not copied";
}

// Stands in for rename and fails only when the source path contains "/.store-", the staging
// folder. Other renames go through, so the old contents can still be moved aside and back again.
int fail_staging_rename(const char* from, const char* to) {
  if (std::strstr(from, "/.store-") != nullptr) {
    errno = EXDEV;
    return -1;
  }
  return ::rename(from, to);
}

TEST_F(Installer, a_failed_swap_puts_the_previous_contents_back) {
  install_once();
  const auto before = tree_of(target);
  // Only the description changes here, and that alone is enough to make the install attempt a
  // swap.
  test::write_file(source / "Resources" / "build.json", std::string(kDescription) + "\n");
  InstallSeams seams;
  seams.rename = &fail_staging_rename;
  EXPECT_EQ(failure(daw, seams), "VST3 export failed: " + errno_text(EXDEV));
  EXPECT_EQ(tree_of(target), before) << "contents back, staging removed";
}

TEST_F(Installer, source_bundles_that_are_not_whole_are_refused) {
  const struct {
    std::function<void(const fs::path&)> spoil;
    std::string error;
  } cases[] = {
      {[](const fs::path& s) { fs::create_symlink("/etc/passwd", s / "Resources" / "link"); },
       "VST3 export failed: Unexpected non-regular VST3 bundle entry."},
      {[](const fs::path& s) {
         // The schema and product are right but the platform is not, so being well formed isn't
         // enough.
         test::write_file(s / "Resources" / "build.json",
                          R"({"schema": "velmora.vst3-bundle.v1", "product": "rumble-kiln", "platform": "windows"})");
       },
       "VST3 export failed: The packaged VST3 bundle is incomplete."},
      {[](const fs::path& s) { test::write_file(s / "Resources" / "build.json", R"(["schema"])"); },
       "VST3 export failed: The packaged VST3 bundle is incomplete."},
      {[](const fs::path& s) { fs::remove(s / "x86_64-linux" / "RumbleKiln.so"); },
       "VST3 export failed: The packaged VST3 bundle is incomplete."},
  };
  for (const auto& c : cases) {
    // Each case spoils a bundle of its own, so the damage doesn't carry over to the next one.
    test::DataHome fresh;
    const fs::path prog = fresh.root() / "prog";
    const fs::path src = prog / "plugins" / "RumbleKiln.vst3" / "Contents";
    test::write_file(src / "Resources" / "build.json", kDescription);
    test::write_file(src / "x86_64-linux" / "RumbleKiln.so", "binary");
    c.spoil(src);
    auto r = install_vst3_bundle_from(prog, kAppId, kBundleStem, fresh.root() / "daw");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(fs::exists(fresh.root() / "daw" / "RumbleKiln.vst3" / "Contents"));
    // A refusal may come before or after the bundle folder is made. If the folder exists, the lock
    // file is all that may remain in it.
    if (fs::exists(fresh.root() / "daw" / "RumbleKiln.vst3")) {
      for (const auto& e : fs::directory_iterator(fresh.root() / "daw" / "RumbleKiln.vst3"))
        EXPECT_EQ(e.path().filename(), ".install.lock") << "staging removed";
    }
  }
  test::write_file(source / "Resources" / "build.json", "{\"schema\": ");
  const std::string bad_json = failure(daw);
  // rfind with position 0 tests for a prefix. The rest of the parser's message is left open.
  EXPECT_EQ(bad_json.rfind("VST3 export failed: [json.exception.parse_error", 0), 0u) << bad_json;
}

TEST_F(Installer, names_and_program_folders_are_checked_first) {
  EXPECT_EQ(install_vst3_bundle_from(program, kAppId, "Rumble-Kiln", daw).error(), "Invalid packaged instrument name.");
  EXPECT_EQ(install_vst3_bundle_from(program, kAppId, "", daw).error(), "Invalid packaged instrument name.");
  EXPECT_EQ(install_vst3_bundle_from("", kAppId, kBundleStem, daw).error(),
            "Could not locate the installed Store package.");
  // The chosen folder was never created, so these checks come before anything is written.
  EXPECT_FALSE(fs::exists(daw));
}

#if defined(RK_PROGRAM_BIN_DIR) && defined(RK_PLUGIN_HOST_PATH)
TEST(InstalledBundle, the_built_bundle_installs_and_loads_from_its_new_folder) {
  test::DataHome home;
  auto installed = install_vst3_bundle_from(RK_PROGRAM_BIN_DIR, kAppId, kBundleStem, home.root() / "VST3");
  ASSERT_TRUE(installed) << installed.error();
  auto ran = run_command_capturing({RK_PLUGIN_HOST_PATH, installed->string()});
  // Whether the host could be run is checked apart from how it ended. Its output is shown if it
  // reports failure.
  ASSERT_TRUE(ran);
  EXPECT_TRUE(exited_successfully(ran->wait_status)) << ran->out;
}
#endif

}  // namespace
}  // namespace rumble_kiln::state::desktop
