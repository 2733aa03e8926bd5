// updates.json in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/tests/hostile_files.hpp"
#include "update-kit/release/feed.hpp"
#include "update-kit/release/prefs.hpp"
#include "update-kit/tests/support/sandbox.hpp"

namespace update_kit::release {
namespace {

constexpr const char* kProduct = "rumble-kiln";

// Points the configuration folder at a temporary one but does not create the product folder, so
// tests can see what the first write creates and what a mere read leaves alone. Tests put a file
// in place with write_file, call the functions under test and compare the bytes, and at times the
// inode, to tell a rewrite from no write.
class UpdatePrefs : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("XDG_CONFIG_HOME", dir_.path().string()); }
  std::filesystem::path folder() const { return dir_ / "velmora-software" / kProduct; }
  std::filesystem::path file() const { return folder() / "updates.json"; }
  // Writes the bytes directly, without the lock or any check, so a test can also plant text that
  // the parser refuses.
  void write_file(const std::string& bytes) {
    std::filesystem::create_directories(folder());
    test::write_bytes(file(), bytes, 0600);
  }

  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST_F(UpdatePrefs, FirstChangeWritesTheCompactFormPrivately) {
  const auto prefs = set_automatic_updates(kProduct, false);
  ASSERT_TRUE(prefs.has_value()) << prefs.error();
  // Just the changed field differs from the defaults; the other two are still written out, pending
  // as null.
  EXPECT_EQ(*prefs, (Prefs{false, 0, std::nullopt}));
  EXPECT_EQ(test::read_bytes(file()), R"({"automatic":false,"last_check":0,"pending":null})");
  EXPECT_EQ(test::file_mode(file()), 0600u);
  // The lock file stays after the change, while no temporary file may remain.
  EXPECT_TRUE(std::filesystem::exists(folder() / "updates.lock"));
  EXPECT_TRUE(test::temp_names(folder()).empty());

  ASSERT_TRUE(set_pending_update(kProduct, "0.1.6").has_value());
  // A change starts from what the file holds: automatic is still false from the call before.
  EXPECT_EQ(test::read_bytes(file()), R"({"automatic":false,"last_check":0,"pending":"0.1.6"})");
}

// A missing file is no error. Starting the program for the first time must not leave even an empty
// folder behind, which the last check covers.
TEST_F(UpdatePrefs, NoFileGivesDefaultsAndReconciliationWritesNothing) {
  EXPECT_EQ(read_update_prefs(kProduct), (Prefs{true, 0, std::nullopt}));
  const auto reconciled = reconcile_pending_update(kProduct, "0.1.5");
  ASSERT_TRUE(reconciled.has_value());
  EXPECT_EQ(reconciled->prefs, Prefs{});
  EXPECT_FALSE(reconciled->cleared.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "velmora-software"));
}

TEST_F(UpdatePrefs, ReadsTheFileStrictly) {
  struct Case {
    const char* text;
    std::optional<Prefs> prefs;  // nullopt: an error
    const char* error = "";
  };
  // Accepted are members in another order, unknown members, white space at the end, a missing
  // pending and the array form with its values in field order. Columns count bytes from 1: the
  // object with automatic alone has 18 bytes, and the missing field is reported at its closing
  // brace. The bytes ed a0 80 would encode a surrogate, which UTF-8 forbids, and column 47 is the
  // first of them. 18446744073709551615 is the largest value of 64 bits.
  const Case cases[] = {
      {R"({"automatic":false,"last_check":12,"pending":"0.1.6"})", Prefs{false, 12, "0.1.6"}},
      {R"({"pending":null,"last_check":12,"automatic":true,"note":[1,{"x":2}]})", Prefs{true, 12, std::nullopt}},
      {R"({"automatic":true,"last_check":18446744073709551615})"
       "\n",
       Prefs{true, 18446744073709551615u, std::nullopt}},
      {R"([false,7,"1.0.0"])", Prefs{false, 7, "1.0.0"}},
      {R"([true,7])", Prefs{true, 7, std::nullopt}},
      {R"({"automatic":true})", std::nullopt, "missing field `last_check` at line 1 column 18"},
      {"{\"automatic\":true,\n\"automatic\":false,\"last_check\":0}", std::nullopt,
       "duplicate field `automatic` at line 2 column 11"},
      {R"({"automatic":true,"last_check":-1})", std::nullopt,
       "invalid value: integer `-1`, expected u64 at line 1 column 33"},
      {R"({"automatic":true,"last_check":1.5})", std::nullopt,
       "invalid type: floating point `1.5`, expected u64 at line 1 column 34"},
      {R"({"automatic":"yes","last_check":0})", std::nullopt,
       "invalid type: string \"yes\", expected a boolean at line 1 column 18"},
      {R"({"automatic":true,"last_check":0} x)", std::nullopt, "trailing characters at line 1 column 35"},
      {R"([true])", std::nullopt, "invalid length 1, expected struct Prefs with 3 elements at line 1 column 6"},
      {"{\"automatic\":true,\"last_check\":0,\"pending\":\"0.\xed\xa0\x80\"}", std::nullopt,
       "invalid unicode code point at line 1 column 47"},
      {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
      {"7", std::nullopt, "invalid type: integer `7`, expected struct Prefs at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto prefs = parse_prefs_json(c.text);
    if (c.prefs) {
      ASSERT_TRUE(prefs.has_value()) << prefs.error();
      EXPECT_EQ(*prefs, *c.prefs);
      // Whatever form was read, writing it in the compact form and reading that again has to give
      // the same values.
      EXPECT_EQ(parse_prefs_json(prefs_to_json(*prefs)), *c.prefs);
    } else {
      ASSERT_FALSE(prefs.has_value());
      EXPECT_EQ(prefs.error(), c.error);
    }
  }
}

// The preferences file and the release reply, each with a member nested
// 80 000 deep (arrays, objects, an unclosed run), read on a plain thread.
TEST(UpdaterDocuments, NestingBeyondTheLimitIsRefusedAtOnce) {
  // The head is 22 bytes long and opens the first level of nesting itself; the expected columns
  // below build on both facts.
  const std::string head = R"({"automatic":true,"x":)";
  for (const std::string& value : rk_test::deeply_nested_values()) {
    const std::string text = head + value + "}";
    // Runs both parsers with a time limit, and an empty result means that they did not finish.
    // Accepted text comes back as "read", so it fails the comparison with a clear message.
    const auto refusals = rk_test::finishes_within([&] {
      const auto prefs = parse_prefs_json(text);
      const auto reply = parse_reply_json(text);
      return std::pair{prefs ? std::string("read") : prefs.error(), reply ? std::string("read") : reply.error()};
    });
    ASSERT_TRUE(refusals.has_value());
    // The outer object is level 1, so the 127th bracket inside it is level 128, where both parsers
    // stop. For arrays that is column 22 + 127 = 149. Nested objects take five bytes for each
    // level, so the 127th brace comes after 126 * 5 bytes, at column 22 + 631 = 653.
    const std::string expected = "recursion limit exceeded at line 1 column " +
                                 std::to_string(head.size() + (value[0] == '{' ? 126 * 5 + 1 : 127));
    EXPECT_EQ(refusals->first, expected);
    EXPECT_EQ(refusals->second, expected);
  }
}

// An automatic check needs the setting on and 86400 seconds since the last one, the limit itself
// included. A last check in the future counts as due, or a clock set back would block checks until
// it caught up. A request by the user passes regardless of both.
TEST(UpdatePrefsDailyRule, RunsOncePerDayAndAlwaysOnRequest) {
  constexpr std::uint64_t kNow = 1'700'000'000;
  struct Case {
    const char* name;
    bool automatic_setting;
    std::uint64_t last_check;
    bool automatic_request;
    bool may_run;
  };
  const Case cases[] = {
      {"86399 s ago", true, kNow - 86399, true, false},
      {"86400 s ago", true, kNow - 86400, true, true},
      {"never", true, 0, true, true},
      {"clock set back", true, kNow + 5, true, true},
      {"automatic off", false, 0, true, false},
      {"user asked, just checked", true, kNow, false, true},
      {"user asked, automatic off", false, kNow - 10, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prefs prefs{c.automatic_setting, c.last_check, std::nullopt};
    EXPECT_EQ(apply_daily_rule(prefs, c.automatic_request, kNow), c.may_run);
    // A permitted check is stamped with the current time, also when the user asked for it. A
    // refused one leaves the old time, so repeated attempts do not push the next check further
    // away.
    EXPECT_EQ(prefs.last_check, c.may_run ? kNow : c.last_check);
  }
}

TEST_F(UpdatePrefs, BeginCheckRecordsTheStartUnderTheLock) {
  write_file(R"({"automatic":true,"last_check":5,"pending":null})");
  // Read before the call, so the recorded time cannot be smaller if the check really stamped it.
  const std::uint64_t before = unix_now_seconds();
  const auto first = begin_update_check(kProduct, true);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(first->may_run);
  EXPECT_GE(first->prefs.last_check, before);
  // The new time has to be in the file already, not just in the result, because the next call and
  // other processes decide by the file.
  EXPECT_EQ(read_update_prefs(kProduct)->last_check, first->prefs.last_check);
  const auto second = begin_update_check(kProduct, true);
  ASSERT_TRUE(second.has_value());
  // Refused because the first call recorded its start moments ago, although no check was carried
  // out in between.
  EXPECT_FALSE(second->may_run);
}

// A file that cannot be parsed is reported and left as it is. Falling back to the defaults and
// writing them would wipe out the user's settings.
TEST_F(UpdatePrefs, ACorruptFileFailsEveryOperationAndStays) {
  const std::string corrupt = R"({"automatic":true,"last_check":)";
  write_file(corrupt);
  // The text breaks off after the colon, which is byte 31, where a value should follow.
  const std::string text = "EOF while parsing a value at line 1 column 31";
  EXPECT_EQ(read_update_prefs(kProduct).error(), text);
  // A request by the user gets past the daily rule but not past a broken file.
  EXPECT_EQ(begin_update_check(kProduct, false).error(), text);
  EXPECT_EQ(set_automatic_updates(kProduct, true).error(), text);
  EXPECT_EQ(set_pending_update(kProduct, "1.0.0").error(), text);
  EXPECT_EQ(clear_pending_update(kProduct, "1.0.0").error(), text);
  EXPECT_EQ(test::read_bytes(file()), corrupt);
  write_file(R"({"automatic":true,"last_check":0,"pending":"1.0.0"})");
  test::write_bytes(file(), corrupt, 0600);
  EXPECT_EQ(reconcile_pending_update(kProduct, "2.0.0").error(), text);
  EXPECT_TRUE(test::temp_names(folder()).empty());
}

TEST_F(UpdatePrefs, FailuresCarryTheSystemText) {
  // A folder where the file should be cannot be read.
  std::filesystem::create_directories(file());
  EXPECT_EQ(read_update_prefs(kProduct).error(), "Is a directory (os error 21)");
  EXPECT_EQ(set_automatic_updates(kProduct, false).error(), "Is a directory (os error 21)");
  // A configuration folder below a plain file cannot be created.
  test::write_bytes(dir_ / "plain", "x");
  // The product folder would now lie below a plain file, which the system refuses with error 20.
  env_.set("XDG_CONFIG_HOME", (dir_ / "plain").string());
  EXPECT_EQ(set_automatic_updates(kProduct, false).error(), "Not a directory (os error 20)");
}

TEST_F(UpdatePrefs, ConfigFolderFollowsTheXdgRule) {
  test::TempDir home;
  env_.set("HOME", home.path().string());
  // A relative path, an empty value and no value at all lead to .config below HOME.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>("relative/config"), std::optional<std::string>(""), std::optional<std::string>()}) {
    env_.set("XDG_CONFIG_HOME", value);
    EXPECT_EQ(updates_json_path(kProduct), home / ".config/velmora-software/rumble-kiln/updates.json");
  }
  env_.set("XDG_CONFIG_HOME", dir_.path().string());
  EXPECT_EQ(updates_json_path(kProduct), file());
}

// The pending version is cleared when the running one is equal or newer: 1.2.9 is reached by
// 1.3.0, but 1.3.0 is not reached by 1.2.9. If either text is no version the two cannot be
// compared, and pending stays.
TEST_F(UpdatePrefs, ReconciliationClearsOnlyAReachedPendingVersion) {
  struct Case {
    const char* pending;
    const char* running;
    bool cleared;
  };
  const Case cases[] = {
      {"1.2.9", "1.3.0", true},          {"1.3.0", "1.3.0", true}, {"1.3.0", "1.2.9", false},
      {"not-a-version", "9.9.9", false}, {"1.3.0", "bad", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pending) + " / " + c.running);
    const std::string bytes = std::string(R"({"automatic":true,"last_check":3,"pending":")") + c.pending + "\"}";
    write_file(bytes);
    // Together with the bytes the inode shows whether the file was touched, since replacing it
    // would give it another inode even with equal content.
    const ino_t inode = test::file_inode(file());
    const auto result = reconcile_pending_update(kProduct, c.running);
    ASSERT_TRUE(result.has_value()) << result.error();
    if (c.cleared) {
      ASSERT_TRUE(result->cleared.has_value());
      // The cleared version is handed back because the file no longer holds it afterwards.
      EXPECT_EQ(result->cleared->to_string(), c.pending);
      EXPECT_EQ(result->prefs, (Prefs{true, 3, std::nullopt}));
      EXPECT_EQ(test::read_bytes(file()), R"({"automatic":true,"last_check":3,"pending":null})");
    } else {
      EXPECT_FALSE(result->cleared.has_value());
      EXPECT_EQ(result->prefs.pending, std::optional<std::string>(c.pending));
      EXPECT_EQ(test::read_bytes(file()), bytes);
      EXPECT_EQ(test::file_inode(file()), inode) << "nothing may be written";
    }
  }
}

// Unlike reconciliation, this call writes the file again even if the given version is not the
// pending one. The changed inode also shows that a new file took the place of the old one instead
// of being written over it.
TEST_F(UpdatePrefs, ClearingAnotherVersionKeepsPendingButRewrites) {
  write_file(R"({"automatic":true,"last_check":3,"pending":"0.1.6"})");
  const ino_t inode = test::file_inode(file());
  const auto kept = clear_pending_update(kProduct, "0.1.7");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->pending, std::optional<std::string>("0.1.6"));
  EXPECT_NE(test::file_inode(file()), inode);
  EXPECT_EQ(clear_pending_update(kProduct, "0.1.6")->pending, std::nullopt);
}

// Reading the last check and recording the new one must be a single step under the lock. Otherwise
// both processes could read 0 and both be allowed to run. Three rounds give such a race more than
// one chance to appear.
TEST_F(UpdatePrefs, OfTwoProcessesCheckingAtOnceExactlyOneMayRun) {
  for (int round = 0; round < 3; ++round) {
    // Makes a check due again, since the round before has recorded the current time.
    write_file(R"({"automatic":true,"last_check":0,"pending":null})");
    // Works as a starting gate: the children block reading it until the last write end is closed.
    // That is why each child first closes the write end it inherited; otherwise its own copy would
    // keep the gate shut.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<int> outputs;
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      int out[2];
      // Each child answers through its own pipe. The parent closes its copy of the write end, so a
      // child that dies without answering ends the read instead of blocking it.
      ASSERT_EQ(::pipe(out), 0);
      const pid_t pid = ::fork();
      // The child leaves through _exit, which skips the rest of the test and the exit handlers it
      // shares with the parent.
      if (pid == 0) {
        ::close(start[1]);
        char go = 0;
        (void)::read(start[0], &go, 1);  // both wait for the same moment
        const auto result = begin_update_check(kProduct, true);
        // A failure gets its own letter, so it is not mistaken for a refusal.
        const char answer = !result ? 'e' : (result->may_run ? 'y' : 'n');
        (void)::write(out[1], &answer, 1);
        ::_exit(0);
      }
      ::close(out[1]);
      outputs.push_back(out[0]);
      children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // wakes both
    std::string answers;
    for (const int fd : outputs) {
      // Stays a question mark if the child wrote nothing, which then fails the comparison.
      char answer = '?';
      (void)::read(fd, &answer, 1);
      answers += answer;
      ::close(fd);
    }
    for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
    // Which child wins is not fixed, so the letters are sorted: one refusal and one permission
    // give "ny" either way.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, "ny");
  }
}

}  // namespace
}  // namespace update_kit::release
