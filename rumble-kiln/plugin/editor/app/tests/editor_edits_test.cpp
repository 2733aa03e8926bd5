// The host sees every editor change as a begin/perform/end gesture.
#include <gtest/gtest.h>

#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln/plugin/editor/app/edits.hpp"
#include "rumble-kiln/plugin/editor/app/tests/editor_test_support.hpp"

namespace rumble_kiln::application::editor {
namespace {

namespace param = engine::domain::parameter;
using param::ParamOp;
using K = EditCommandKind;

// Turns lists of editor actions into host commands and compares them with the expected begin,
// perform and end sequences. An EditGesture remembers from one action to the next which parameter
// is open, so the order of the actions decides the result. The second test sends actions through
// the whole editor, where a fake bridge records the commands, and checks that leaving closes what
// is still open.
ParamAddress control(std::uint8_t module, std::uint64_t index) { return {ParamOp::kModuleControl, module, index}; }
// Only for addresses that have a host id, as the result is dereferenced unchecked. The cases
// without an id therefore use control() directly.
std::uint16_t id_of(const ParamAddress& a) { return *param::param_id_of(a); }
ParamAddress address_of(std::uint16_t id) { return *param::decode_param_id(id); }

// The gesture is passed by reference so that it lasts over the whole list. One action may give no
// command, one or several.
std::vector<EditCommand> run(const std::vector<Action>& actions, EditGesture& gesture) {
  std::vector<EditCommand> out;
  for (const Action& a : actions) {
    for (const EditCommand& c : edit_commands_for_action(a, gesture)) out.push_back(c);
  }
  return out;
}

TEST(EditorGestures, actions_become_host_gestures) {
  const ParamAddress drive0 = control(2, 0);
  const std::uint16_t d = id_of(drive0);
  // Actions carry plain values while the host receives normalized ones, so the expected value goes
  // through the same conversion.
  const float v_half = param::plain_to_normalized(drive0, 0.5f);
  const std::uint16_t gate_on = id_of({ParamOp::kModuleEnabled, 0, 0});
  const std::uint16_t level = id_of({ParamOp::kMasterLevel, 0, 0});
  const std::uint16_t limiter = id_of({ParamOp::kMasterLimiter, 0, 0});
  const std::uint16_t ceiling = id_of({ParamOp::kPeakGuard, 0, 0});
  struct Case {
    const char* name;
    std::vector<Action> actions;
    // Each entry is kind, id and value, with value 0 for begin and end. At most one gesture is
    // open at a time: beginning 5 and then 7 gives begin 5, end 5, begin 7.
    std::vector<EditCommand> expected;
  } cases[] = {
      {"a drag: one begin, its performs, one end",
       {action::BeginEdit{drive0}, action::SetControl{2, 0, 0.5f}, action::SetControl{2, 0, 0.5f},
        action::EndEdit{drive0}},
       {{K::begin, d, 0}, {K::perform, d, v_half}, {K::perform, d, v_half}, {K::end, d, 0}}},
      {"a lone change is a triple",
       {action::SetControl{2, 0, 0.5f}},
       {{K::begin, d, 0}, {K::perform, d, v_half}, {K::end, d, 0}}},
      {"begin 7 while 5 is open ends 5 first",
       {action::BeginEdit{address_of(5)}, action::BeginEdit{address_of(7)}},
       {{K::begin, 5, 0}, {K::end, 5, 0}, {K::begin, 7, 0}}},
      {"begin twice on one id begins once",
       {action::BeginEdit{address_of(5)}, action::BeginEdit{address_of(5)}},
       {{K::begin, 5, 0}}},
      {"a stray end sends nothing",
       {action::BeginEdit{address_of(5)}, action::EndEdit{address_of(7)}, action::EndEdit{address_of(9)}},
       {{K::begin, 5, 0}}},
      {"a change of another id ends the open gesture and stands alone",
       {action::BeginEdit{address_of(5)}, action::SetControl{2, 0, 0.5f}, action::EndEdit{address_of(5)}},
       {{K::begin, 5, 0}, {K::end, 5, 0}, {K::begin, d, 0}, {K::perform, d, v_half}, {K::end, d, 0}}},
      {"a value above the maximum goes as 1",
       {action::SetControl{2, 0, 1.0e6f}},
       {{K::begin, d, 0}, {K::perform, d, 1.0f}, {K::end, d, 0}}},
      {"switches, master and guard",
       {action::SetModuleEnabled{true, 0}, action::SetLimiter{false}, action::SetGuardParam{0, 1.5f},
        action::SetMasterLevel{12.0f}},
       {{K::begin, gate_on, 0},
        {K::perform, gate_on, 1.0f},
        {K::end, gate_on, 0},
        {K::begin, limiter, 0},
        {K::perform, limiter, 0.0f},
        {K::end, limiter, 0},
        {K::begin, ceiling, 0},
        {K::perform, ceiling, 1.0f},
        {K::end, ceiling, 0},
        {K::begin, level, 0},
        {K::perform, level, 1.0f},
        {K::end, level, 0}}},
      {"no host id, or no parameter at all, sends nothing",
       {action::SetControl{16, 0, 0.5f}, action::SetControl{2, 24, 0.5f}, action::BeginEdit{control(2, 24)},
        action::SelectModule{2}, action::ToggleBypass{}, action::SwapAB{}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new gesture for each case, because some cases finish with one still open and it would add
    // an end to the next.
    EditGesture gesture;
    EXPECT_EQ(run(c.actions, gesture), c.expected);
  }
}

TEST(EditorGestures, leaving_the_editor_mid_drag_ends_the_gesture) {
  test::EditorFixture f;
  f.frame();
  // The control change belongs to another id, so it ends 5 and sends its own triple. After the
  // next call 9 is the only open gesture.
  f.app->apply_actions(f.ctx, {action::BeginEdit{address_of(5)}, action::SetControl{2, 0, 0.25f}});
  f.app->apply_actions(f.ctx, {action::BeginEdit{address_of(9)}});
  // Drops the commands recorded so far, leaving only what on_exit sends.
  f.bridge->edits.clear();
  f.app->on_exit();
  EXPECT_EQ(f.bridge->edits, (std::vector<EditCommand>{{K::end, 9, 0}}));
  // The gesture is already closed, so a second exit must not send another end; the count stays at
  // 1.
  f.app->on_exit();
  EXPECT_EQ(f.bridge->edits.size(), 1u);
}

}  // namespace
}  // namespace rumble_kiln::application::editor
