/*
 * Follows a dialog request down its chain of fallbacks: the desktop portal first, then zenity,
 * then an error that says what to install. A scripted portal on a private bus and stub commands in
 * PATH play the two helpers, and their records show which one was asked and with what. The
 * fixtures change process-wide environment variables and restore them as they go out of scope, so
 * their order in a test matters. The parsing of file URIs and of the documents folder setting is
 * checked on its own.
 */
#include "rumble-kiln/state/desktop/file_dialog.hpp"

#include <gtest/gtest.h>

#include "rumble-kiln/state/tests/desktop_test_support.hpp"
#include "rumble-kiln/state/tests/fake_portal.hpp"
#include "rumble-kiln/application/voice/commands.hpp"

namespace rumble_kiln::state::desktop {
namespace {

using Args = std::vector<std::string>;
using Path = std::optional<std::filesystem::path>;

// Sets a variable for the test's life.
class EnvVar {
 public:
  // A variable that was unset before is removed again at the end, while one that was set to an
  // empty string gets that back.
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

// A home whose user-dirs settings name a documents folder.
struct DocumentsHome {
  // The home must be declared first, since the configuration variable is built from its root. With
  // HOME set below, $HOME/Docs becomes /home/tester/Docs.
  test::DataHome home;
  EnvVar home_var{"HOME", "/home/tester"};
  EnvVar config{"XDG_CONFIG_HOME", home.root().string()};
  DocumentsHome() { test::write_file(home.root() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"); }
};

TEST(PortalDialog, the_three_dialogs_reach_the_portal_with_titles_filter_name_and_folder) {
  DocumentsHome docs;
  test::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  // Code 0 is success. In the URI, %20 decodes to a space and %C3%A9 to the two bytes of one
  // accented letter.
  test::FakePortal portal(bus.address(), 0, "file:///home/tester/My%20Voices/caf%C3%A9.json");
  test::StubPath stubs;
  // A working stub with a wrong answer: if the portal were bypassed, both the path and the stub's
  // record would give it away.
  stubs.add("zenity", 0, "/wrong");

  EXPECT_EQ(application::voice::pick_voice_import_path(),
            DialogChoice(Path("/home/tester/My Voices/caf\xC3\xA9.json")));
  EXPECT_EQ(application::voice::pick_voice_export_path("Slap / Pop"),
            DialogChoice(Path("/home/tester/My Voices/caf\xC3\xA9.json")));
  EXPECT_EQ(application::voice::pick_vst3_folder(), DialogChoice(Path("/home/tester/My Voices/caf\xC3\xA9.json")));
  EXPECT_FALSE(stubs.args_of("zenity"));

  const auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method, "OpenFile");
  EXPECT_EQ(calls[0].title, "Import Bass Voice Preset (.rkpreset.json)");
  EXPECT_EQ(calls[0].filter_name, "Rumble Kiln Preset");
  EXPECT_EQ(calls[0].filter_patterns, (std::vector<std::pair<std::uint32_t, std::string>>{{0, "*.json"}}));
  EXPECT_FALSE(calls[0].directory);
  EXPECT_FALSE(calls[0].current_folder);
  EXPECT_EQ(calls[1].method, "SaveFile");
  EXPECT_EQ(calls[1].title, "Export Bass Voice Preset (.rkpreset.json)");
  // A slash can't be part of a file name, so the suggested name has a dash in its place.
  EXPECT_EQ(calls[1].current_name, "Slap - Pop.rkpreset.json");
  EXPECT_EQ(calls[1].filter_name, "Rumble Kiln Preset");
  EXPECT_EQ(calls[2].method, "OpenFile");
  EXPECT_EQ(calls[2].title, "Choose DAW VST3 Folder to Export RumbleKiln.vst3 (e.g. Documents\\VST3)");
  EXPECT_TRUE(calls[2].directory);
  EXPECT_EQ(calls[2].current_folder, "/home/tester/Docs");
  EXPECT_TRUE(calls[2].filter_name.empty());
  // The token is part of the path the response arrives on, so two requests with one token could
  // take each other's answers.
  EXPECT_NE(calls[0].handle_token, calls[1].handle_token);
}

TEST(PortalDialog, a_cancel_is_nothing_and_a_failed_portal_hands_over_to_zenity) {
  test::PrivateBus bus;
  test::StubPath stubs;
  stubs.add("zenity", 0, "/picked/by zenity.json\n");
  {
    // Code 1 means the user cancelled, which is a final answer: a successful result without a
    // path, and no second dialog. The scope ends here so that this portal gives up its bus name
    // before the next one claims it.
    test::FakePortal portal(bus.address(), 1, "");
    EXPECT_EQ(run_file_dialog(application::voice::voice_import_dialog()), DialogChoice(Path()));
    EXPECT_FALSE(stubs.args_of("zenity"));
    EXPECT_EQ(portal.calls().size(), 1u);
  }
  // Code 2 means the request ended in some other way, so zenity is tried, and the newline after
  // its path is dropped.
  test::FakePortal portal(bus.address(), 2, "");
  EXPECT_EQ(run_file_dialog(application::voice::voice_import_dialog()), DialogChoice(Path("/picked/by zenity.json")));
  EXPECT_TRUE(stubs.args_of("zenity"));
}

TEST(ZenityDialog, without_a_portal_zenity_gets_each_dialog_by_argv) {
  DocumentsHome docs;
  test::PrivateBus bus;  // a bus with nobody on it
  test::StubPath stubs;
  stubs.add("zenity", 0, "/chosen/path\n");
  // Arguments are compared whole, so spaces inside a title must arrive unsplit. The name -Slap
  // sits behind --filename= in one argument, where its dash can't be taken for an option, and the
  // folder ends in a slash.
  const struct {
    DialogRequest request;
    Args argv;
  } cases[] = {
      {application::voice::voice_import_dialog(),
       {"--file-selection", "--title=Import Bass Voice Preset (.rkpreset.json)",
        "--file-filter=Rumble Kiln Preset | *.json"}},
      {application::voice::voice_export_dialog("-Slap"),
       {"--file-selection", "--title=Export Bass Voice Preset (.rkpreset.json)", "--save",
        "--filename=-Slap.rkpreset.json", "--file-filter=Rumble Kiln Preset | *.json"}},
      {application::voice::vst3_folder_dialog(),
       {"--file-selection", "--title=Choose DAW VST3 Folder to Export RumbleKiln.vst3 (e.g. Documents\\VST3)",
        "--directory", "--filename=/home/tester/Docs/"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_file_dialog(c.request), DialogChoice(Path("/chosen/path")));
    EXPECT_EQ(stubs.args_of("zenity"), c.argv);
  }
  stubs.add("zenity", 1);
  EXPECT_EQ(run_file_dialog(application::voice::voice_import_dialog()), DialogChoice(Path())) << "exit 1 is a cancel";
  stubs.add("zenity", 5);
  // A status other than 0 or 1 is an error that carries the status, not a cancel.
  auto failed = run_file_dialog(application::voice::voice_import_dialog());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The file dialog failed: zenity exited with exit status: 5");
}

TEST(FileDialog, with_neither_portal_nor_zenity_says_what_to_install) {
  // No socket exists at this address, and PATH holds just an empty folder, so a zenity installed
  // on the machine can't be found either.
  EnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/rk-bus");
  test::StubPath empty;
  auto r = run_file_dialog(application::voice::voice_export_dialog("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No file dialog is available: install xdg-desktop-portal or zenity.");
}

TEST(FileUriPath, decodes_local_file_uris_only) {
  // An empty host and localhost both mean this machine; another host or scheme gives nothing. A
  // percent sign without two digits after it stays as it is, so 50% is kept.
  const struct {
    std::string uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///a%20b/c%C3%A9", "/a b/c\xC3\xA9"},
      {"file://localhost/x", "/x"},
      {"file:///50%", "/50%"},
      {"file://server/x", std::nullopt},
      {"https://example.org/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
}

TEST(UserDocuments, come_from_the_user_dirs_file_with_home_expanded) {
  test::DataHome home;
  EnvVar home_var("HOME", "/home/tester");
  EnvVar config("XDG_CONFIG_HOME", home.root().string());
  // Escaped quotes are unescaped, and $HOME counts only as a whole name, so $HOMEWORK is refused,
  // as is a relative folder.
  const struct {
    std::string file;
    std::optional<std::filesystem::path> dir;
  } cases[] = {
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/tester/Documents"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs \\\"x\\\"\"\n", "/srv/docs \"x\""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // The file is rewritten for each case, so the lookup has to read it again on every call for
    // these checks to hold.
    test::write_file(home.root() / "user-dirs.dirs", c.file);
    EXPECT_EQ(user_documents_dir(), c.dir) << c.file;
  }
  // A missing file gives the same answer as a file without the entry.
  std::filesystem::remove(home.root() / "user-dirs.dirs");
  EXPECT_EQ(user_documents_dir(), std::nullopt);
}

}  // namespace
}  // namespace rumble_kiln::state::desktop
