/*
 * Checks the kit's memory store, which keeps values by id and type and can persist some of them to
 * a JSON file. Persisted values are written by an explicit flush or as part of a frame, and a
 * later context on the same path reads them back. Tests that use a folder declare their TempDir
 * first, so it outlives the contexts made after it. A file that cannot be used must leave the
 * store empty and the context running. The last two tests check that ImGui writes no settings file
 * and that repeated loads and stores do not allocate.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "base/tests/hostile_files.hpp"
#include "kit_fixture.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::testing {
namespace {

namespace fs = std::filesystem;

// The fields take 8 + 4 + 4 bytes with no padding. The allocation test stores it as an example of
// a caller's own record type.
struct Record16 {
  double time = 0.0;
  float value = 0.0f;
  std::uint32_t frame = 0;
};
static_assert(sizeof(Record16) == 16);

// The process id keeps parallel runs apart, and the counter separates folders made within one
// process.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() /
           ("orvix-kit-memory-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // This form reports failure through ec instead of throwing, since an exception leaving a
    // destructor would end the program. A failed removal is ignored.
    fs::remove_all(path, ec);
  }
  fs::path path;
  static inline int counter = 0;
};

TEST(KitId, fixed_nonzero_and_distinct) {
  static_assert(kit_id("orvix-theme") == kit_id("orvix-theme"));
  EXPECT_NE(kit_id("orvix-theme"), kNoId);
  // A child id depends on its parent, on its name or number, and on their order: a then b differs
  // from b then a.
  EXPECT_NE(kit_id(kit_id("menu"), "popup"), kit_id(kit_id("menu"), "popupx"));
  EXPECT_NE(kit_id(kit_id("menu"), std::uint64_t{1}), kit_id(kit_id("menu"), std::uint64_t{2}));
  EXPECT_NE(kit_id(kit_id("a"), "b"), kit_id(kit_id("b"), "a"));
  // The value is part of the persisted file's format: it must never change.
  EXPECT_EQ(keys::kLanguageSelection, kit_id("orvix.language.selection"));
  // The literal catches a change of the hash itself, which comparing two freshly computed ids
  // would not. The JSON texts in later tests spell the same id in hexadecimal.
  EXPECT_EQ(kit_id("orvix.language.selection"), 0x1bffea27138e0d4bull);
  // ImGui takes id 0 to mean no item, so the id derived for it must not be 0.
  EXPECT_NE(imgui_id(kit_id("x")), 0u);
}

// An entry is found by id and type together, so one id can hold a bool, a float and a string side
// by side. A load with another type finds nothing; it does not convert true to 1.
TEST(KitMemory, types_are_isolated_and_loads_are_copies) {
  KitMemory m;
  const KitId id = kit_id("widget");
  m.store(id, true);
  EXPECT_FALSE(m.load<float>(id));
  EXPECT_FALSE(m.load<std::uint8_t>(id));
  m.store(id, 2.5f);
  EXPECT_EQ(m.load<bool>(id), true);
  EXPECT_EQ(m.load<float>(id), 2.5f);

  m.store(id, std::string("abc"));
  auto copy = m.load<std::string>(id);
  copy->append("def");
  EXPECT_EQ(m.load<std::string>(id), "abc");

  m.update<std::string>(id, [](std::string& s) { s += "!"; });
  // Updating an absent entry starts from a zero value, so 0 + 3 stores 3.
  m.update<std::uint64_t>(kit_id("fresh"), [](std::uint64_t& v) { v += 3; });
  EXPECT_EQ(m.load<std::string>(id), "abc!");
  EXPECT_EQ(m.load<std::uint64_t>(kit_id("fresh")), 3u);

  m.remove<float>(id);
  EXPECT_FALSE(m.load<float>(id));
  EXPECT_TRUE(m.load<bool>(id));
  m.store(kit_id("other"), true);
  // This drops the bools under every id, while remove takes a single id and type. Entries of other
  // types stay.
  m.remove_all<bool>();
  EXPECT_FALSE(m.load<bool>(id));
  EXPECT_FALSE(m.load<bool>(kit_id("other")));
  EXPECT_TRUE(m.load<std::string>(id));
}

TEST(KitMemory, clear_gives_defaults_and_spares_the_language_choice) {
  TempDir dir;
  const fs::path file = dir.path / "kit-memory.json";
  const KitId section = kit_id("section"), modal = kit_id("modal");
  {
    KitContext ctx(KitContextOptions{file});
    memory_store_open_flag(ctx, keys::section_open(section), true);
    dialog_footer_height_store(ctx, modal, 80.0f);
    host_language_locked_store(ctx, true);
    ctx.memory().store_persisted(keys::kLanguageSelection, std::string("de"));
    EXPECT_TRUE(kit_memory_load_bool(ctx, keys::section_open(section)));
    EXPECT_EQ(dialog_footer_height_load(ctx, modal), 80.0f);
    // The flush puts the language into the file before the clear and before this context goes out
    // of scope.
    ASSERT_TRUE(ctx.flush_persisted());

    ctx.memory_data_clear();
    EXPECT_FALSE(kit_memory_load_bool(ctx, keys::section_open(section)));
    EXPECT_EQ(dialog_footer_height_load(ctx, modal), kModalFooterHeightDefault);
    EXPECT_FALSE(host_language_locked(ctx));
    EXPECT_EQ(ctx.memory().load<std::string>(keys::kLanguageSelection), "de");
  }
  // A new context on the same file, cleared at its start, still has it.
  KitContext next(KitContextOptions{file});
  next.memory_data_clear();
  EXPECT_EQ(next.memory().load<std::string>(keys::kLanguageSelection), "de");
  // Read straight from the store, because dialog_footer_height_load gives the default for a
  // missing entry and would hide whether one is there.
  EXPECT_FALSE(next.memory().load<float>(keys::modal_footer_height(modal)));
}

TEST(KitMemory, unreadable_files_give_no_entries) {
  TempDir dir;
  const fs::path file = dir.path / "kit-memory.json";
  // The texts fail at different levels: broken JSON, an array where an object belongs, a version
  // other than 1, an id that is not hexadecimal, and a number where the type says text.
  for (const char* text : {"{not json", "[]", R"({"version":2,"entries":[]})",
                           R"({"version":1,"entries":[{"id":"zz","type":"text","value":"de"}]})",
                           R"({"version":1,"entries":[{"id":"1bffea27138e0d4b","type":"text","value":5}]})"}) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the context opens the file.
    std::ofstream(file) << text;
    KitContext ctx(KitContextOptions{file});
    EXPECT_FALSE(ctx.memory().load<std::string>(keys::kLanguageSelection)) << text;
    EXPECT_EQ(ctx.memory().size(), 0u) << text;
  }
}

TEST(KitMemory, hostile_files_are_refused_at_once_like_corrupt_ones) {
  TempDir dir;
  const fs::path file = dir.path / "kit-memory.json";
  const auto& forms = rk_test::hostile_file_forms();
  for (std::size_t form = 0; form < forms.size(); ++form) {
    SCOPED_TRACE(forms[form].form);
    rk_test::plant_hostile_file(file, form);
    // The context is built inside the timed call, so a start that hangs on the file gives no value
    // and ends the test at the ASSERT.
    const auto entries = rk_test::finishes_within([&] { return KitContext(KitContextOptions{file}).memory().size(); });
    ASSERT_TRUE(entries.has_value()) << "the context did not start";
    EXPECT_EQ(*entries, 0u);
  }
}

// Arrays, objects and an unclosed run, 80 000 deep, as the value of an entry
// that is otherwise well-formed, read on a plain thread's stack.
TEST(KitMemory, files_nested_beyond_the_limit_are_refused_like_corrupt_ones) {
  TempDir dir;
  const fs::path file = dir.path / "kit-memory.json";
  // The text breaks off after the value key so that each nested value can be put in; the closing
  // brackets are added on writing.
  const std::string entry_head = R"({"version":1,"entries":[{"id":"1bffea27138e0d4b","type":"text","value":)";
  for (const std::string& value : rk_test::deeply_nested_values()) {
    std::ofstream(file, std::ios::trunc) << entry_head << value << "}]}";
    const auto entries = rk_test::finishes_within([&] { return KitContext(KitContextOptions{file}).memory().size(); });
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, 0u);
  }
}

TEST(KitMemory, persistence_goes_through_the_writer) {
  TempDir dir;
  // The data folder does not exist yet, so it has to be created on the way to the first write.
  const fs::path file = dir.path / "data" / "kit-memory.json";
  int writes = 0;
  KitContextOptions options{file};
  // Counts the call, then does the real write. The lambda refers to writes, which is declared
  // before the fixture and so outlives it.
  options.writer = [&](const fs::path& p, std::string_view bytes) {
    ++writes;
    return write_file_replacing(p, bytes);
  };
  KitFixture kit(options);
  kit.frame([](Region&) {});
  EXPECT_EQ(writes, 0);  // nothing persisted changed
  // One change leads to one write, and the idle frame after it adds none.
  kit.frame([&](Region&) { kit.ctx.memory().store_persisted(keys::kLanguageSelection, std::string("ja")); });
  kit.frame([](Region&) {});
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(fs::exists(file));
  // Only the file itself is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  // A failed write is reported, not taken for success.
  KitContextOptions failing{file};
  failing.writer = [](const fs::path&, std::string_view) -> rk::expected<void, std::string> {
    return rk::unexpected(std::string("disk full"));
  };
  KitFixture broken(failing);
  // The file already holds "ja", so "ko" is a change to write. The writer's error text comes back
  // in the result of that same frame.
  const FrameResult r =
      broken.frame([&](Region&) { broken.ctx.memory().store_persisted(keys::kLanguageSelection, std::string("ko")); });
  EXPECT_EQ(r.memory_file_error, "disk full");
}

TEST(KitMemory, no_imgui_ini_is_ever_written) {
  TempDir dir;
  const fs::path old = fs::current_path();
  // ImGui by default writes imgui.ini to the current folder, at the latest when its context is
  // destroyed. The test therefore works in an empty folder and lets the fixture go out of scope
  // before it looks.
  fs::current_path(dir.path);
  {
    KitFixture kit;
    for (int i = 0; i < 3; ++i) {
      kit.frame([](Region&) {
        ImGui::Begin("a window with settings");
        ImGui::End();
      });
    }
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    ImGui::SetCurrentContext(kit.ctx.imgui());
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    ImGui::SetCurrentContext(nullptr);
  }
  // Go back before dir is destroyed, so that later tests do not run in a removed folder.
  fs::current_path(old);
  EXPECT_FALSE(fs::exists(dir.path / "imgui.ini"));
}

TEST(KitMemory, steady_state_loads_and_stores_allocate_nothing) {
  KitFixture kit;
  KitMemory& m = kit.ctx.memory();
  const KitId id = kit_id("record");
  // The first store of a type may allocate, so all three entries are made before the guard; the
  // loop then overwrites them.
  m.store(id, Record16{});
  m.store(id, true);
  m.store(id, 1.0);
  double sum = 0.0;
  EXPECT_REALTIME_SAFE({
    for (int i = 0; i < 1000; ++i) {
      Record16 r = m.load_or(id, Record16{});
      r.frame += 1;
      m.store(id, r);
      m.store(id, (i & 1) != 0);
      // Reads the double left by the pass before: 1.0 at first, then i - 1.
      sum += m.load_or(id, 0.0);
      m.store(id, static_cast<double>(i));
      sum += dialog_footer_height_load(kit.ctx, id);
    }
  });
  // The count starts at 0 and each pass adds 1 to a copy and stores it back, so 1000 shows that no
  // store was lost.
  EXPECT_EQ(m.load<Record16>(id)->frame, 1000u);
  EXPECT_GT(sum, 0.0);
}

}  // namespace
}  // namespace orvix_kit::testing
