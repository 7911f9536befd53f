/*
 * Drives the editor without a window through EditorDriver to check the session controls, the
 * generation tab, typed entry and the harmony tab. Each test installs a session, clicks, types or
 * drags by item label, then compares the committed session, the status line, the undo stack and
 * the shown labels. Helpers open a tab, pick a list entry by its "box/entry" label, and type a
 * value then press Enter. Each table case builds its own driver, so no state carries over between
 * cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor/logic/note_names.hpp"
#include "editor_driver.hpp"
#include "sorto/harmony.hpp"
#include "sorto/session_json.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

constexpr std::uint16_t C_MAJOR_TONES = 0x091;  // C, E, G

// Starts from the default session's settings so that an expected value differs from the defaults
// only in the field the lambda changes.
Settings changed_settings(const std::function<void(Settings&)>& change) {
  Settings settings = default_session().settings;
  change(settings);
  return settings;
}

Current refreshed_demo_with_tempo(double tempo) {
  Current session = testing::refreshed_demo();
  session.tempo = tempo;
  return session;
}

// An editor on `session` with the bottom panel on `tab`.
void open(EditorDriver& driver, const Current& session, std::string_view tab = "GENERATION") {
  // The session is installed and one frame is drawn before the tab is clicked, so the tab's label
  // is laid out when the click looks for it.
  driver.install(session);
  driver.frame();
  driver.click(tab);
}

// Opens the nth list box with this label, then clicks the entry labelled "box/entry", for example
// "Scale/Phrygian".
void choose(EditorDriver& driver, std::string_view box, std::string_view entry, std::size_t n = 0) {
  driver.click(box, n);
  driver.click(std::string(box) + "/" + std::string(entry));
}

void enter_value(EditorDriver& driver, std::string_view label, std::string_view typed) {
  driver.type_into(label, typed);
  driver.key(Key::Enter);
}

// Collects the labels that start with "box/" from the driver's item log, in logged order, with the
// prefix removed: "Scale/Major" becomes "Major". Only an open list has logged entries.
std::vector<std::string> entries_of(const EditorDriver& driver, std::string_view box) {
  const std::string prefix = std::string(box) + "/";
  std::vector<std::string> entries;
  for (const ItemLog::Item& item : driver.items().items()) {
    if (item.label.rfind(prefix, 0) == 0) entries.push_back(item.label.substr(prefix.size()));
  }
  return entries;
}

// Pitch 60 is C4, so the octave is pitch / 12 - 1. For example, 70 = 5 × 12 + 10 gives B♭4, and 0
// gives C-1.
TEST(NoteName, KeyNameAndOctave) {
  const std::pair<std::uint8_t, std::string_view> cases[] = {
      {60, "C4"}, {61, "C\u266F4"}, {70, "B\u266D4"}, {0, "C-1"}, {11, "B-1"}, {127, "G9"},
  };
  for (const auto& [pitch, name] : cases) EXPECT_EQ(note_name(pitch), name) << int{pitch};
}

// Each case starts a fresh driver on the default session. After one choice, the committed settings
// must equal the defaults with only that field changed, and the box must read "Box: Entry".
TEST(SessionControls, ListEntriesWriteTheirSettings) {
  struct Case {
    std::string_view box;
    std::string_view entry;
    Settings expected;
  };
  const Case cases[] = {
      {"Key", "F\u266F", changed_settings([](Settings& s) { s.root = 6; })},
      {"Key", "B", changed_settings([](Settings& s) { s.root = 11; })},
      // Listed last, stored between Dorian and Phrygian.
      {"Scale", "Minor pentatonic", changed_settings([](Settings& s) { s.scale = Scale::Pentatonic; })},
      {"Scale", "Phrygian", changed_settings([](Settings& s) { s.scale = Scale::Phrygian; })},
      {"Meter", "6/8", changed_settings([](Settings& s) {
         s.meter = Meter{6, 8};
       })},
      {"Meter", "12/8", changed_settings([](Settings& s) {
         s.meter = Meter{12, 8};
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + std::string(c.entry));
    EditorDriver driver;
    open(driver, default_session());
    choose(driver, c.box, c.entry);
    EXPECT_EQ(driver.committed().settings, c.expected);
    EXPECT_TRUE(driver.has(std::string(c.box) + ": " + std::string(c.entry)));
  }
}

TEST(SessionControls, TheScaleListKeepsThePentatonicLast) {
  EditorDriver driver;
  open(driver, default_session());
  driver.click("Scale");
  const std::vector<std::string> expected = {"Natural minor",  "Major",      "Dorian",          "Phrygian",
                                             "Harmonic minor", "Mixolydian", "Minor pentatonic"};
  EXPECT_EQ(entries_of(driver, "Scale"), expected);
}

// While "Host" is ticked the Tempo field is disabled, so a 40-point drag leaves 120. Once it is
// unticked, the same drag raises the tempo.
TEST(SessionControls, HostFreezesTheTempoUntilUnticked) {
  EditorDriver driver;
  Current session = default_session();
  session.tempo = 120;
  open(driver, session);
  driver.click("Host");
  ASSERT_TRUE(driver.committed().follow_host);
  EXPECT_FALSE(driver.enabled("Tempo"));
  const auto [x, y] = driver.centre_of("Tempo");
  driver.drag(x, y, x + 40, y);
  EXPECT_EQ(driver.committed().tempo, 120);

  driver.click("Host");
  ASSERT_FALSE(driver.committed().follow_host);
  EXPECT_TRUE(driver.enabled("Tempo"));
  EXPECT_TRUE(driver.has("Tempo: 120.0 BPM"));
  driver.drag(x, y, x + 40, y);
  EXPECT_GT(driver.committed().tempo, 120);
}

// With "Host" ticked the field and the status line's summary show the tempo that plays: the
// host's when it reports one; the stored tempo otherwise and once "Host" is unticked.
TEST(SessionControls, FollowingTheHostShowsTheHostsTempo) {
  EditorDriver driver;
  Current session = refreshed_demo_with_tempo(140);
  session.follow_host = true;
  open(driver, session);
  // The status summary is the item whose label contains "blocks ·"; it must end with the shown
  // tempo, such as " 140 BPM".
  const auto summary_ends_with = [&](std::string_view bpm) {
    const auto& items = driver.items().items();
    return std::any_of(items.begin(), items.end(), [&](const ItemLog::Item& item) {
      return item.label.find("blocks \u00b7") != std::string::npos && item.label.ends_with(bpm);
    });
  };

  // No host tempo is reported, so both the field and the summary show the stored 140.
  driver.play_audio(1, std::nullopt);
  driver.frame();
  EXPECT_TRUE(driver.has("Tempo: 140.0 BPM"));
  EXPECT_TRUE(summary_ends_with(" 140 BPM"));

  // The host reports 120. The display follows it, but the committed tempo stays 140, so the host
  // tempo is never written into the session.
  driver.play_audio(1, 120.0);
  driver.frame();
  EXPECT_TRUE(driver.has("Tempo: 120.0 BPM"));
  EXPECT_TRUE(summary_ends_with(" 120 BPM"));
  EXPECT_EQ(driver.committed().tempo, 140);

  driver.click("Host");
  EXPECT_TRUE(driver.has("Tempo: 140.0 BPM"));
  EXPECT_TRUE(summary_ends_with(" 140 BPM"));
}

// A single click on each label must leave its field in the state checked here: "Keep contour" is
// checked as cleared, the others as set. Each case also requires that no error was raised.
TEST(GenerationTab, ChoicesWriteTheirFields) {
  struct Case {
    std::string_view label;
    std::function<bool(const Current&)> written;
  };
  const Case cases[] = {
      {"Keep groove", [](const Current& s) { return s.settings.preserve_rhythm; }},
      {"Keep contour", [](const Current& s) { return !s.settings.preserve_contour; }},
      {"Open", [](const Current& s) { return s.settings.ending == Ending::Open; }},
      {"MIDI output", [](const Current& s) { return s.audition == Audition::Midi; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EditorDriver driver;
    open(driver, testing::refreshed_demo());
    driver.click(c.label);
    EXPECT_TRUE(c.written(driver.committed()));
    EXPECT_FALSE(driver.state().status_is_error);
  }
}

// The kept block's options must survive, the seed must advance by one, and at least one other
// non-rest block must change. All of this must form one undo step that restores the session
// exactly.
TEST(GenerationTab, NewTakesEverywhereLeavesKeptBlocksAlone) {
  EditorDriver driver;
  Current session = testing::refreshed_demo();
  ASSERT_GE(session.blocks.size(), 3u);
  session.blocks[1].kept = true;
  open(driver, session);
  driver.click("New takes everywhere");
  const Current after = driver.committed();
  EXPECT_EQ(after.settings.seed, session.settings.seed + 1);
  EXPECT_EQ(after.blocks[1].options, session.blocks[1].options);
  bool others_changed = false;
  for (std::size_t i = 0; i < session.blocks.size(); ++i) {
    if (i == 1 || session.blocks[i].role == Role::Rest) continue;
    others_changed = others_changed || after.blocks[i].options != session.blocks[i].options;
  }
  EXPECT_TRUE(others_changed);
  EXPECT_EQ(driver.state().undo.size(), 1u);
  driver.click("Undo");
  EXPECT_EQ(driver.committed(), session);
}

// When no block's options change with the new seed, the session and the undo stack are left
// untouched and only the status explains why.
TEST(GenerationTab, NewTakesEverywhereSaysSoWhenNoSeedChangesAnOption) {
  EditorDriver driver;
  const Current session = testing::unchanging_demo();
  open(driver, session);
  driver.click("New takes everywhere");
  EXPECT_EQ(driver.state().status, "No other options for any block with these settings.");
  EXPECT_EQ(driver.committed(), session);
  EXPECT_TRUE(driver.state().undo.empty());
}

// Out-of-range input is clamped, not rejected: tempo to 30–300, reach to at most 100, and
// registers to 0–127. The seed takes the full uint64 range; 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so the seed must be parsed as an integer.
TEST(GenerationTab, TypedValuesAreClampedToTheirRanges) {
  struct Case {
    std::string_view label;
    std::string typed;
    std::function<bool(const Current&)> stored;
  };
  constexpr std::uint64_t MAX_SEED = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"Tempo", "1000", [](const Current& s) { return s.tempo == 300; }},
      {"Tempo", "5", [](const Current& s) { return s.tempo == 30; }},
      {"Reach", "150", [](const Current& s) { return s.settings.variation == 100; }},
      {"Register high", "200", [](const Current& s) { return s.settings.high == 127; }},
      {"Register low", "-5", [](const Current& s) { return s.settings.low == 0; }},
      {"Seed", "18446744073709551615", [](const Current& s) { return s.settings.seed == MAX_SEED; }},
      {"Seed", "9007199254740993", [](const Current& s) { return s.settings.seed == 9007199254740993u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.typed);
    EditorDriver driver;
    open(driver, default_session());
    enter_value(driver, c.label, c.typed);
    EXPECT_TRUE(c.stored(driver.committed()));
    EXPECT_FALSE(driver.state().status_is_error) << driver.state().status;
  }
}

TEST(GenerationTab, ATypedValueIsCommittedWhenTypingEnds) {
  EditorDriver driver;
  open(driver, default_session());
  // "1" and "10" on the way would be registers below their low end.
  driver.type_into("Register high", "100");
  EXPECT_EQ(int{driver.committed().settings.high}, 84);
  driver.key(Key::Enter);
  EXPECT_EQ(int{driver.committed().settings.high}, 100);
  EXPECT_FALSE(driver.state().status_is_error) << driver.state().status;
  EXPECT_EQ(driver.state().undo.size(), 1u);
  EXPECT_TRUE(driver.has("Register high: E7"));

  driver.type_into("Register high", "90");
  // Escape throws away the typed "90", and the committed value stays 100.
  driver.key(Key::Escape);
  EXPECT_EQ(int{driver.committed().settings.high}, 100);
}

// How a typed entry ends: Enter, Escape, Tab to the next field, a click on an empty spot, or a
// press on the tempo, which the frame draws before the bottom panel and the inspector.
enum class Ending { Enter, Escape, Tab, ClickAway, PressOnTempo };

// Turns a typed entry's ending into the matching key press or click. ClickAway presses a spot
// where no item is expected.
void end_typing(EditorDriver& driver, Ending ending) {
  switch (ending) {
    case Ending::Enter:
      driver.key(Key::Enter);
      break;
    case Ending::Escape:
      driver.key(Key::Escape);
      break;
    case Ending::Tab:
      driver.key(Key::Tab);
      break;
    case Ending::ClickAway:
      driver.click_at(1, 845);
      break;
    case Ending::PressOnTempo:
      driver.click("Tempo");
      break;
  }
}

// In each case nothing is committed while typing. After the ending, the field holds the expected
// value, the status is an error exactly when a message is given, and tempo changes only for the
// Tempo field. For example, seed "-5" clamps to 0 without an error, "abc" keeps 42 with the seed
// message, Escape keeps 42, and register low "G9" is read but rejected because it lies above the
// high end.
TEST(TypedEntry, EachFieldTakesItsTextOnceWhenTypingEnds) {
  struct Case {
    std::string_view label;
    std::string typed;
    Ending ending;
    double (*read)(const Current&);
    double stored;
    std::string_view message;  // none: no error
  };
  const auto seed = [](const Current& s) { return static_cast<double>(s.settings.seed); };
  const auto low = [](const Current& s) { return static_cast<double>(s.settings.low); };
  const auto high = [](const Current& s) { return static_cast<double>(s.settings.high); };
  const auto reach = [](const Current& s) { return static_cast<double>(s.settings.variation); };
  const auto tempo = [](const Current& s) { return s.tempo; };
  const auto bars = [](const Current& s) { return static_cast<double>(s.blocks[0].bars); };
  constexpr std::string_view SEED_MESSAGE = "The seed is a whole number from 0 to 18446744073709551615.";
  const Case cases[] = {
      {"Seed", "-5", Ending::Enter, seed, 0, {}},
      {"Seed", "abc", Ending::Enter, seed, 42, SEED_MESSAGE},
      {"Seed", "7", Ending::Escape, seed, 42, {}},
      {"Seed", "7", Ending::ClickAway, seed, 7, {}},
      {"Seed", "7", Ending::PressOnTempo, seed, 7, {}},
      {"Register high", "E5", Ending::Enter, high, 76, {}},
      {"Register low", "c#4", Ending::ClickAway, low, 61, {}},
      {"Register low", "B\u266D3", Ending::Enter, low, 58, {}},
      {"Register low", "A3", Ending::Tab, low, 57, {}},
      {"Register high", "200", Ending::Enter, high, 127, {}},
      {"Register high", "abc", Ending::Enter, high, 84, messages::SETTINGS_RANGE},
      // Read, but the settings reject a register running downwards.
      {"Register low", "G9", Ending::Enter, low, 48, messages::SETTINGS_RANGE},
      {"Reach", "70", Ending::ClickAway, reach, 70, {}},
      {"Reach", "abc", Ending::Enter, reach, 55, messages::SETTINGS_RANGE},
      {"Tempo", "120 BPM", Ending::Enter, tempo, 120, {}},
      {"Tempo", "fast", Ending::Enter, tempo, 140, messages::SESSION_TEMPO},
      {"Length", "3", Ending::Enter, bars, 3, {}},
      {"Length", "x", Ending::Enter, bars, 2, messages::BLOCK_BARS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.typed);
    EditorDriver driver;
    const Current session = testing::refreshed_demo();
    open(driver, session);
    driver.type_into(c.label, c.typed);
    EXPECT_EQ(driver.committed(), session);  // nothing counts while typing
    end_typing(driver, c.ending);
    driver.frame();
    const Current after = driver.committed();
    EXPECT_EQ(c.read(after), c.stored);
    EXPECT_EQ(driver.state().status_is_error, !c.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(driver.state().status, c.message);
    }
    // An undo step is expected only when the value changed. For example, "Seed 7" ended by Escape
    // leaves 42 and no step, while ending it by a click away stores 7 and one step.
    EXPECT_EQ(driver.state().undo.size(), c.read(after) != c.read(session) ? 1u : 0u);
    EXPECT_EQ(after.tempo, c.label == "Tempo" ? c.read(after) : session.tempo);
  }
}

TEST(TypedEntry, EveryTypedValueIsAnUndoStepOfItsOwn) {
  EditorDriver driver;
  const Current session = testing::refreshed_demo();
  open(driver, session);
  // The press on "Loop" ends the typing; its release then flips the loop: two steps.
  driver.type_into("Seed", "7");
  driver.click("Loop");
  driver.type_into("Seed", "8");
  driver.key(Key::Enter);
  // The three steps are seed 7, the loop flip and seed 8, so undoing them in turn restores 7, then
  // the original loop setting, then the original seed.
  ASSERT_EQ(driver.state().undo.size(), 3u);
  driver.click("Undo");
  EXPECT_EQ(driver.committed().settings.seed, 7u);
  EXPECT_NE(driver.committed().looping, session.looping);
  driver.click("Undo");
  EXPECT_EQ(driver.committed().settings.seed, 7u);
  EXPECT_EQ(driver.committed().looping, session.looping);
  driver.click("Undo");
  EXPECT_EQ(driver.committed().settings.seed, session.settings.seed);
}

TEST(TypedEntry, ADoubleClickAlsoOpensTheValueForTyping) {
  EditorDriver driver;
  open(driver, default_session());
  // Two clicks in a row on the same value count as a double click, which opens it for typing like
  // a press followed by typing.
  driver.click("Register low");
  driver.click("Register low");
  driver.editor().push(InputEvent::typed("A3"));
  driver.frame();
  driver.key(Key::Enter);
  EXPECT_EQ(int{driver.committed().settings.low}, 57);
  EXPECT_TRUE(driver.has("Register low: A3"));
}

TEST(GenerationTab, TheSeedDragsInWholeStepsOverTheWholeRange) {
  struct Case {
    std::uint64_t from;
    float points;
    std::uint64_t to;
  };
  constexpr std::uint64_t MAX_SEED = std::numeric_limits<std::uint64_t>::max();
  // The seed drags must go through whole-number steps. In each case 40 points, sent in 8 moves,
  // shifts the seed by exactly 10, and the result stops at the ends of the range: MAX_SEED - 2
  // reaches MAX_SEED, and 2 reaches 0.
  constexpr std::uint64_t BIG = (std::uint64_t{1} << 60) + 1;  // no double holds it
  const Case cases[] = {
      {BIG, 40, BIG + 10},
      {BIG, -40, BIG - 10},
      {MAX_SEED - 2, 40, MAX_SEED},
      {2, -40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EditorDriver driver;
    Current session = default_session();
    session.settings.seed = c.from;
    open(driver, session);
    const auto [x, y] = driver.centre_of("Seed");
    driver.drag(x, y, x + c.points, y, 8);
    EXPECT_EQ(driver.committed().settings.seed, c.to);
  }
}

// Each rejected edit leaves the committed settings as they were and sets the error status to that
// rule's message. After a frame, the register field again shows the committed low note instead of
// the rejected input.
TEST(GenerationTab, RejectedSettingsKeepTheCommittedValues) {
  struct Case {
    const char* name;
    std::function<void(Settings&)> start;
    std::function<void(EditorDriver&)> edit;
    std::string_view message;
  };
  const Case cases[] = {
      {"low above high", [](Settings&) {}, [](EditorDriver& d) { enter_value(d, "Register low", "100"); },
       messages::SETTINGS_RANGE},
      {"register without a scale note",
       [](Settings& s) {
         s.low = 60;
         s.high = 61;
       },
       [](EditorDriver& d) { enter_value(d, "Register low", "61"); }, messages::EMPTY_REGISTER},
      {"scale without a register note",
       [](Settings& s) {
         s.scale = Scale::Major;
         s.low = 64;
         s.high = 64;
       },
       [](EditorDriver& d) { choose(d, "Scale", "Natural minor"); }, messages::EMPTY_REGISTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    Current session = default_session();
    c.start(session.settings);
    open(driver, session);
    c.edit(driver);
    EXPECT_EQ(driver.committed().settings, session.settings);
    EXPECT_TRUE(driver.state().status_is_error);
    EXPECT_EQ(driver.state().status, c.message);
    driver.frame();
    EXPECT_TRUE(driver.has("Register low: " + note_name(session.settings.low)));
  }
}

Current with_harmony(Meter meter, std::vector<HarmonySpan> spans, Tick length) {
  Current session = default_session();
  session.settings.meter = meter;
  session.harmony.spans = std::move(spans);
  session.harmony.length = length;
  return session;
}

// The bar and beat labels follow from the tick lengths given by these cases: a 6/8 bar is 2880
// ticks, so an eighth is 480 and a 4/4 bar is 3840. 4320 in 4/4 is 3840 + 480, which is bar 2,
// beat 1. In 7/8 the bar is 3360, and 960 more makes beat 3. In 12/8 the bar is 5760, so 4320 /
// 1440 puts it at bar 1, beat 4.
TEST(HarmonyTab, ChordCardsNameTheirBarAndBeatInTheSessionMeter) {
  struct Case {
    Meter meter;
    Tick start;
    std::string_view label;
  };
  const Case cases[] = {
      {{6, 8}, 4320, "Bar 2.2"},   // bar 2880, beat a dotted quarter
      {{4, 4}, 4320, "Bar 2.1"},   // half a beat in stays on the beat
      {{7, 8}, 4320, "Bar 2.3"},   // eighth-note beats
      {{12, 8}, 4320, "Bar 1.4"},  // one long bar
      {{3, 4}, 0, "Bar 1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EditorDriver driver;
    const HarmonySpan span{c.start, 480, C_MAJOR_TONES, 48};
    open(driver, with_harmony(c.meter, {span}, MAX_PHRASE_TICKS), "HARMONY");
    EXPECT_TRUE(driver.has(c.label));
  }
}

// With bass 52 under C, E and G, the card reads root E with a Custom quality. Choosing Major
// rebuilds the tones on root 4 and keeps bass 52. Choosing root C then sets bass 48 and the C
// major tones.
TEST(HarmonyTab, AChordOverAnotherBassIsCustomUntilAQualityIsChosen) {
  EditorDriver driver;
  open(driver, with_harmony({4, 4}, {HarmonySpan{0, 3840, C_MAJOR_TONES, 52}}, 3840), "HARMONY");
  EXPECT_TRUE(driver.has("chord-root: E"));
  EXPECT_TRUE(driver.has("chord-quality: Custom"));

  choose(driver, "chord-quality", "Major");
  EXPECT_EQ(driver.committed().harmony.spans[0],
            (HarmonySpan{0, 3840, chord_tones(ChordQuality::Major, 4), 52}));
  EXPECT_TRUE(driver.has("chord-quality: Major"));

  // A new root moves the whole chord and its bass into the octave above C3.
  choose(driver, "chord-root", "C");
  EXPECT_EQ(driver.committed().harmony.spans[0], (HarmonySpan{0, 3840, C_MAJOR_TONES, 48}));
  EXPECT_TRUE(driver.has("chord-root: C"));
}

// Root 9 is A, and the default scale is Minor, so Progression must store exactly
// default_progression for A minor in 4/4. Clear empties the harmony and disables itself again.
TEST(HarmonyTab, ProgressionAndClear) {
  EditorDriver driver;
  Current session = default_session();
  session.settings.root = 9;
  open(driver, session, "HARMONY");
  EXPECT_TRUE(driver.has("Scale only: every block follows the key."));
  EXPECT_FALSE(driver.enabled("Clear"));

  driver.click("Progression");
  const Harmony expected = default_progression(9, Scale::Minor, Meter{4, 4});
  EXPECT_EQ(driver.committed().harmony, expected);
  EXPECT_TRUE(driver.has("4 chords, repeating every 4 bars."));
  EXPECT_TRUE(driver.has("Bar 4.1"));
  EXPECT_TRUE(driver.has("chord-root: A"));
  EXPECT_TRUE(driver.enabled("Clear"));

  driver.click("Clear");
  EXPECT_EQ(driver.committed().harmony, Harmony{});
  EXPECT_TRUE(driver.has("Scale only: every block follows the key."));
  EXPECT_FALSE(driver.enabled("Clear"));
}

}  // namespace
}  // namespace sorto::editor
