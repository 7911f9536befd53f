/*
 * Drives the editor's SOUND ROLES tab through an EditorDriver and checks the session it commits:
 * typed and dragged values, the name limit, curve points, the controller row, the role modes and
 * the shared-channel check. Each test builds a session from default_session with small helpers and
 * opens the tab with open_tab. It scrolls each item into the bottom panel with reveal before
 * clicking or dragging, then reads the primary voice's fields through one-line readers. Every case
 * makes its own driver, so no state carries over between cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/panels/panels.hpp"
#include "editor_driver.hpp"
#include "sorto/performance.hpp"
#include "sorto/story.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

constexpr float WINDOW_WIDTH = 1100;
constexpr float WINDOW_HEIGHT = 850;
// The bottom panel ends where the status bar begins and starts one panel height above that; reveal
// and the wheel events are measured against these two edges.
constexpr float PANEL_BOTTOM = WINDOW_HEIGHT - STATUS_BAR_HEIGHT;
constexpr float PANEL_TOP = PANEL_BOTTOM - BOTTOM_PANEL_HEIGHT;

// An editor on `session` with the SOUND ROLES tab open.
void open_tab(EditorDriver& driver, Current session) {
  // One frame draws the editor before the click, so that the tab's label is there to be clicked.
  driver.install(std::move(session));
  driver.frame();
  driver.click("SOUND ROLES");
}

Current with_mode(RoleMode mode) {
  Current session = default_session();
  session.performance.mode = mode;
  return session;
}

Current with_curve(std::vector<CurvePoint> points) {
  Current session = default_session();
  // Only an enabled controller shows its curve rows, so the point tests need the flag as well as
  // the points.
  session.performance.voices[0].controller.enabled = true;
  session.performance.voices[0].controller.points = std::move(points);
  return session;
}

// Scrolls the bottom panel until the item lies inside it, so that a click reaches it. Items of
// a scroll area below the panel's edge are not drawn at all: those are further down too.
void reveal(EditorDriver& driver, std::string_view label, std::size_t n = 0) {
  // Gives up after 40 wheel steps; each step draws one frame so the next lookup sees the scrolled
  // layout.
  for (int attempt = 0; attempt < 40; ++attempt) {
    const auto item = driver.items().find(label, n);
    // The item counts as reachable only when it starts at least 30 below the panel's top edge and
    // ends above its bottom edge.
    if (item && item->box.top >= PANEL_TOP + 30 && item->box.bottom <= PANEL_BOTTOM) return;
    // A missing item is taken to lie below, because items past the panel's edge are not drawn at
    // all.
    const bool below = !item || item->box.bottom > PANEL_BOTTOM;
    // The pointer is moved into the panel first, so that the wheel event reaches its scroll area.
    driver.editor().push(InputEvent::pointer(WINDOW_WIDTH / 2, PANEL_TOP + 40));
    driver.editor().push(InputEvent::wheel(0, below ? -1.0f : 1.0f));
    driver.frame();
  }
  // FAIL only returns from reveal: the test goes on and its later clicks fail as well.
  FAIL() << "\"" << label << "\" is not inside the bottom panel";
}

void click_revealed(EditorDriver& driver, std::string_view label, std::size_t n = 0) {
  reveal(driver, label, n);
  driver.click(label, n);
}

void choose_mode(EditorDriver& driver, std::string_view mode) {
  click_revealed(driver, "role-mode");
  // The list's entries are labelled with "role-mode/" followed by the mode's shown name.
  driver.click("role-mode/" + std::string(mode));
}

void drag_by(EditorDriver& driver, std::string_view label, std::size_t n, float dx) {
  reveal(driver, label, n);
  const auto [x, y] = driver.centre_of(label, n);
  // A purely horizontal drag from the item's centre; the frame after it comes before the caller
  // reads the committed session.
  driver.drag(x, y, x + dx, y);
  driver.frame();
}

std::vector<int> positions(const ControllerCurve& curve) {
  std::vector<int> result;
  for (const CurvePoint& point : curve.points) result.push_back(point.position);
  return result;
}

const VoiceProfile& primary(const Current& session) { return session.performance.voices[0]; }

// The primary role's fields, each as a whole number.
int channel(const Current& s) { return primary(s).channel; }
int transpose(const Current& s) { return primary(s).transpose; }
int gate(const Current& s) { return primary(s).gate; }
int velocity(const Current& s) { return primary(s).velocity; }
int attack(const Current& s) { return primary(s).attack_ms; }
int release(const Current& s) { return primary(s).release_ms; }
int cc(const Current& s) { return primary(s).controller.cc; }
int rest(const Current& s) { return primary(s).controller.rest; }
// middle and value read the second point, so the curve needs at least two points.
int middle(const Current& s) { return primary(s).controller.points[1].position; }
int value(const Current& s) { return primary(s).controller.points[1].value; }

// Room on both sides of every value: channel 5 and a middle point at 1%.
Current edges_session() {
  Current session = with_curve({{0, 0}, {10, 60}, {1000, 127}});
  // Channels are stored from 0, so 4 is shown as channel 5.
  session.performance.voices[0].channel = 4;
  return session;
}

// A typed value counts once, when typing ends, held inside its range; text that is no value, or
// a value the settings reject, leaves the old one and says why.
TEST(SoundRolesTab, TypedValuesCountOnceAndStayInsideTheirRanges) {
  struct Case {
    const char* label;
    std::size_t n;
    std::string typed;
    int stored;
    // Reads the field under test from a session, so one table covers every field.
    int (*read)(const Current&);
    std::string_view message;  // none: no error
  };
  // The stored values are the typed ones held in range: Gate "5" becomes 10 and Velocity "0"
  // becomes 1. Position "150" stops at 999, one below the last point at 1000, and "42.37" gives
  // 423.7, rounded to 424. Rejected text keeps the old value, as Channel "ch" keeps 4, while words
  // of the field's format, as "50%" or "20 ms", are accepted.
  const Case cases[] = {
      // The channel shows 1 to 16 and stores 0 to 15.
      {"Primary/Channel", 0, "1", 0, channel, {}},
      {"Primary/Channel", 0, "16", 15, channel, {}},
      {"Primary/Channel", 0, "0", 0, channel, {}},
      {"Primary/Channel", 0, "99", 15, channel, {}},
      {"Primary/Transpose", 0, "-50", -24, transpose, {}},
      {"Primary/Transpose", 0, "30", 24, transpose, {}},
      {"Primary/Gate", 0, "5", 10, gate, {}},
      {"Primary/Gate", 0, "1000", 200, gate, {}},
      {"Primary/Velocity", 0, "0", 1, velocity, {}},
      {"Primary/Velocity", 0, "300", 200, velocity, {}},
      {"Primary/Estimated attack", 0, "9999", 500, attack, {}},
      {"Primary/Estimated release", 0, "99999", 2000, release, {}},
      {"Primary/Estimated release", 0, "-3", 0, release, {}},
      {"Primary/CC", 0, "0", 1, cc, {}},
      {"Primary/CC", 0, "500", 119, cc, {}},
      {"Primary/Stop value", 0, "128", 127, rest, {}},
      {"Primary/Value", 1, "255", 127, value, {}},
      // A point's position stays between its neighbours; shown in percent, stored × 10.
      {"Primary/Position", 1, "150", 999, middle, {}},
      {"Primary/Position", 1, "-2", 1, middle, {}},
      {"Primary/Position", 1, "42.37", 424, middle, {}},
      {"Primary/CC", 0, "74", 74, cc, {}},  // the 7 on the way is never committed
      // The hold pedal: the controller stays as it was, and the status says why.
      {"Primary/CC", 0, "64", 1, cc, messages::CONTROLLER},
      {"Primary/Stop value", 0, "abc", 0, rest, messages::CONTROLLER},
      {"Primary/Channel", 0, "ch", 4, channel, messages::PATCH_PROFILE},
      {"Primary/Gate", 0, "50%", 50, gate, {}},
      {"Primary/Estimated attack", 0, "20 ms", 20, attack, {}},
      {"Primary/Position", 1, "x", 10, middle, messages::CURVE_POINTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.typed);
    EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
    const Current session = edges_session();
    open_tab(driver, session);
    reveal(driver, c.label, c.n);
    // Typing alone must not commit; the next check compares against the untouched session.
    driver.type_into(c.label, c.typed, c.n);
    EXPECT_EQ(driver.committed(), session);
    // Enter ends the typing, and only then does the value count.
    driver.key(Key::Enter);
    driver.frame();
    EXPECT_EQ(c.read(driver.committed()), c.stored);
    EXPECT_EQ(driver.state().status_is_error, !c.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(driver.state().status, c.message);
    }
    // A change writes one undo step and an unchanged result none: Channel "0" stores 0 instead of
    // 4 and leaves one step, while the rejected "ch" keeps 4 and leaves none.
    EXPECT_EQ(driver.state().undo.size(), c.read(session) != c.stored ? 1u : 0u);
  }
}

TEST(SoundRolesTab, TheNameKeepsItsFirst48Characters) {
  // A one-byte, a two-byte and a three-byte UTF-8 glyph, so the limit must count characters and
  // not bytes.
  for (const std::string glyph : {"x", "\u00e9", "\u266b"}) {
    SCOPED_TRACE(glyph);
    EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
    open_tab(driver, default_session());
    driver.click("Primary/Name");
    driver.key(Key::A, true);
    std::string typed;
    for (int i = 0; i < 60; ++i) typed += glyph;
    // All 60 glyphs arrive as one typed event, 12 past the limit.
    driver.editor().push(InputEvent::typed(typed));
    driver.frame();
    driver.key(Key::Enter);
    std::string expected;
    for (std::size_t i = 0; i < MAX_VOICE_NAME; ++i) expected += glyph;
    EXPECT_EQ(primary(driver.committed()).name, expected);
  }
}

TEST(SoundRolesTab, DraggedChannelsAndPositionsStopAtTheirEnds) {
  struct Case {
    const char* label;
    std::size_t n;
    float dx;
    int stored;
    int (*read)(const Current&);
  };
  // Dragged values stop at their ends: channels at 0 and 15, and the middle point between 1 and
  // 999, one step inside its neighbours at 0 and 1000.
  const Case cases[] = {
      {"Primary/Channel", 0, -200, 0, channel},
      {"Primary/Channel", 0, 300, 15, channel},
      // The middle point of 0, 10, 1000 moves between 0.1% and 99.9%.
      {"Primary/Position", 1, -300, 1, middle},
      {"Primary/Position", 1, 1500, 999, middle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.dx));
    EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
    open_tab(driver, edges_session());
    drag_by(driver, c.label, c.n, c.dx);
    EXPECT_EQ(c.read(driver.committed()), c.stored);
  }
}

TEST(SoundRolesTab, TheEndPointsCannotBeMovedOrRemoved) {
  EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
  const Current session = with_curve({{0, 0}, {250, 30}, {500, 90}, {1000, 127}});
  open_tab(driver, session);
  // Revealing the last point's row brings the rows of all four points into view for the checks
  // below.
  reveal(driver, "Primary/Remove point", 3);
  for (std::size_t end : {std::size_t{0}, std::size_t{3}}) {
    EXPECT_FALSE(driver.enabled("Primary/Position", end));
    EXPECT_FALSE(driver.enabled("Primary/Remove point", end));
  }
  // Dragging and clicking the disabled end controls must leave the performance exactly as it was.
  drag_by(driver, "Primary/Position", 0, 200);
  drag_by(driver, "Primary/Position", 3, -200);
  click_revealed(driver, "Primary/Remove point", 0);
  EXPECT_EQ(driver.committed().performance, session.performance);

  // Removing the second point drops {250, 30} and keeps both ends.
  click_revealed(driver, "Primary/Remove point", 1);
  EXPECT_EQ(primary(driver.committed()).controller.points,
            (std::vector<CurvePoint>{{0, 0}, {500, 90}, {1000, 127}}));
}

TEST(SoundRolesTab, AddedPointsFillTheLargestGapsUntilTheCurveIsFull) {
  EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
  open_tab(driver, with_curve({{0, 0}, {1000, 127}}));
  // Each add splits the widest gap at its middle. After 500 both halves are 500 wide and the
  // expected order takes 750, then 250 for the only 500-wide gap left.
  const std::vector<std::vector<int>> steps = {{0, 500, 1000}, {0, 500, 750, 1000}, {0, 250, 500, 750, 1000}};
  for (const std::vector<int>& expected : steps) {
    click_revealed(driver, "Primary/Add point in largest gap");
    EXPECT_EQ(positions(primary(driver.committed()).controller), expected);
  }
  // The added points lie on the straight rise they split.
  EXPECT_EQ(primary(driver.committed()).controller.points[1], (CurvePoint{250, 32}));

  // Eleven more clicks after five points fill the curve to MAX_CURVE_POINTS, after which the
  // button is disabled.
  for (int i = 5; i < 16; ++i) click_revealed(driver, "Primary/Add point in largest gap");
  EXPECT_EQ(primary(driver.committed()).controller.points.size(), MAX_CURVE_POINTS);
  EXPECT_FALSE(driver.enabled("Primary/Add point in largest gap"));
}

TEST(SoundRolesTab, TheControllerRowWritesTheCurve) {
  EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
  open_tab(driver, default_session());
  // The preview and the point rows come with the controller.
  EXPECT_FALSE(driver.has("Primary/Add point in largest gap"));
  click_revealed(driver, "Primary/Send controller gesture");
  EXPECT_TRUE(primary(driver.committed()).controller.enabled);
  EXPECT_TRUE(driver.has("Primary/Add point in largest gap"));

  // The expected curve comes from applying curve_shape to a copy, so the click must give the same
  // result as that function.
  ControllerCurve pulse = primary(driver.committed()).controller;
  curve_shape(pulse, CurveShape::Pulse);
  click_revealed(driver, "Primary/Pulse");
  EXPECT_EQ(primary(driver.committed()).controller, pulse);

  click_revealed(driver, "Export compensation with a one-bar lead-in");
  EXPECT_TRUE(driver.committed().performance.compensated_export);
}

TEST(SoundRolesTab, TheAnsweringPanelKeepsItsSettingsWhileHidden) {
  EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
  // The answering voice gets its own channel, transpose, gate, attack and curve, so that any reset
  // while its panel is hidden would show in the comparison.
  Current session = with_mode(RoleMode::Alternating);
  VoiceProfile& answer = session.performance.voices[1];
  answer.name = "Bass";
  answer.channel = 5;
  answer.transpose = -12;
  answer.gate = 50;
  answer.attack_ms = 20;
  answer.controller.enabled = true;
  answer.controller.points = {{0, 10}, {300, 100}, {1000, 40}};
  open_tab(driver, session);
  EXPECT_TRUE(driver.has("Answer/Channel"));

  // Solo hides the answering panel, but voices[1] must stay equal to what was installed.
  choose_mode(driver, "One voice");
  EXPECT_EQ(driver.committed().performance.mode, RoleMode::Solo);
  EXPECT_FALSE(driver.has("Answer/Channel"));
  EXPECT_EQ(driver.committed().performance.voices[1], session.performance.voices[1]);

  // Question and answer shows the panel again, with its point rows, because the kept curve is
  // still enabled.
  choose_mode(driver, "Question and answer");
  EXPECT_EQ(driver.committed().performance.mode, RoleMode::CallResponse);
  EXPECT_TRUE(driver.has("Answer/Channel"));
  EXPECT_TRUE(driver.has("Answer/Add point in largest gap"));
  EXPECT_EQ(driver.committed().performance.voices[1], session.performance.voices[1]);
}

TEST(SoundRolesTab, TwoRolesOnOneChannelAreRejectedAndTheSessionKeepsItsValues) {
  {
    SCOPED_TRACE("answer dragged onto the primary channel");
    EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
    const Current session = with_mode(RoleMode::Alternating);
    open_tab(driver, session);
    // Dragging the answering channel left by 200 brings it down onto the primary's channel, which
    // is rejected; the committed performance stays unchanged.
    drag_by(driver, "Answer/Channel", 0, -200);
    EXPECT_EQ(driver.committed().performance, session.performance);
    EXPECT_EQ(driver.state().status, messages::SHARED_CHANNEL);
    EXPECT_TRUE(driver.state().status_is_error);
  }
  {
    SCOPED_TRACE("two voices switched on while sharing a channel");
    EditorDriver driver(WINDOW_WIDTH, WINDOW_HEIGHT);
    Current session = default_session();
    session.performance.voices[1].channel = 0;  // allowed while one voice plays everything
    open_tab(driver, session);
    // Switching to a two-voice mode while both voices share channel 0 is rejected in the same way,
    // and the mode stays as it was.
    choose_mode(driver, "Alternate events");
    EXPECT_EQ(driver.committed().performance, session.performance);
    EXPECT_EQ(driver.state().status, messages::SHARED_CHANNEL);
    // The next frame draws the committed mode again: one panel.
    EXPECT_FALSE(driver.has("Answer/Channel"));
  }
}

}  // namespace
}  // namespace sorto::editor
