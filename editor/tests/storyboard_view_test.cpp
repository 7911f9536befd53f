/*
 * Tests the storyboard: first the pure helpers (pitch padding for rolls, ruler label steps,
 * timeline hit testing), then clicks through an EditorDriver on the timeline, the Add block menu
 * and the block inspector. Each driver test installs a session and runs a frame before its first
 * click, so the items it names exist. Some tests set `driver.state().selection` directly and run
 * another frame so the inspector shows that block. Checks read the committed session, the undo
 * stack, the status line and the item log.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "editor_driver.hpp"
#include "logic/timeline.hpp"
#include "toolkit/roll.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

// Each test gets a new copy of the refreshed demo, so edits never leak between tests.
Current demo() { return testing::refreshed_demo(); }

TEST(PadRange, CentresShortSpansAndStaysInsideMidi) {
  struct Case {
    int lowest, highest, min_span;
    PitchRange expected;
  };
  // {60, 72, 12} spans exactly the minimum, so one row of margin goes on each side: 59..73. With
  // {60, 71, 12} the expected result is 59..72. The last two cases check that results stay within
  // 0..127.
  const Case cases[] = {
      {60, 60, PREVIEW_MIN_SPAN, {53, 67}},     // one note: 12 rows around it, plus a margin
      {60, 60, LARGE_ROLL_MIN_SPAN, {50, 70}},  // 18 in the large roll
      {60, 72, PREVIEW_MIN_SPAN, {59, 73}},     // exactly the minimum: one row of margin
      {40, 80, PREVIEW_MIN_SPAN, {39, 81}},     // wider than the minimum
      {60, 71, 12, {59, 72}},                   // odd difference rounds the margin down
      {0, 2, 12, {0, 8}},                       // clamped at the bottom
      {126, 127, 12, {120, 127}},               // and at the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowest);
    EXPECT_EQ(pad_range(c.lowest, c.highest, c.min_span), c.expected);
  }
  // An empty note list pads as if the notes spanned 60 to 72.
  EXPECT_EQ(pad_range(std::vector<Note>{}, 12), pad_range(60, 72, 12));
}

TEST(Ruler, LabelsStandAtLeast18PointsApart) {
  struct Case {
    float bar_width;
    std::uint32_t step;
  };
  // A label goes every `step` bars, and step × bar width must reach 18. 17.9 needs 2; 8.9 needs 3,
  // because 2 × 8.9 = 17.8 is too short and 3 × 8.9 = 26.7 is enough; 4.6 needs 4 (18.4). A width
  // of 0 gives 1.
  const Case cases[] = {{40, 1}, {18, 1}, {17.9f, 2}, {9, 2}, {8.9f, 3}, {4.6f, 4}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar_width);
    EXPECT_EQ(ruler_step(c.bar_width), c.step);
  }
}

TEST(Timeline, SeamsAreTestedBeforeCards) {
  const Current session = demo();
  // There is one seam between each pair of neighbouring blocks.
  const TimelineGeometry g = timeline_geometry(session, {0, 0, 636, 80});
  ASSERT_EQ(g.seam_x.size(), session.blocks.size() - 1);
  // The seam sits on the edge between two cards; a click there is the seam's.
  const float x = g.seam_x[0];
  // The seam's hit area runs from its x to x + 10, but not to x + 10.5. At x itself neither card
  // answers, yet the seam does, so clicks there go to the seam.
  EXPECT_EQ(seam_at(g, x, g.seam_y), 0u);
  EXPECT_EQ(seam_at(g, x + 10, g.seam_y), 0u);
  EXPECT_FALSE(seam_at(g, x + 10.5f, g.seam_y).has_value());
  EXPECT_EQ(card_at(g, x - 2, 30), 0u);
  EXPECT_EQ(card_at(g, x + 2, 30), 1u);
  EXPECT_FALSE(card_at(g, x, 30).has_value());  // the gap between the cards
}

TEST(Timeline, ClickingASeamCyclesItsJoinWithoutSelecting) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  const auto strip = driver.items().find("timeline");
  ASSERT_TRUE(strip);
  const TimelineGeometry g = timeline_geometry(driver.committed(), strip->box);
  const Join start = driver.committed().blocks[0].join;
  const Selection selection = driver.state().selection;
  std::vector<Join> seen;
  // After four clicks the join is back where it started; the first click gives next_join(start),
  // and none of the clicks changes the selection.
  for (int i = 0; i < 4; ++i) {
    driver.click_at(g.seam_x[0], g.seam_y);
    seen.push_back(driver.committed().blocks[0].join);
  }
  EXPECT_EQ(seen[0], next_join(start));
  EXPECT_EQ(seen[3], start);
  EXPECT_EQ(driver.state().selection, selection);

  // A click inside the second card selects it.
  driver.click_at((g.cards[1].left + g.cards[1].right) / 2, g.cards[1].top + 5);
  EXPECT_EQ(driver.state().selection, Selection{BlockSelection{driver.committed().blocks[1].id}});
}

TEST(Timeline, TheStoryboardRollSelectsTheBlockUnderTheClick) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  // The roll's box is read from the item log of the last frame.
  const auto roll = driver.items().find("storyboard roll");
  ASSERT_TRUE(roll);
  // Inner area starts 30 points in; the last block ends at the right edge.
  driver.click_at(roll->box.right - 10, (roll->box.top + roll->box.bottom) / 2);
  EXPECT_EQ(driver.state().selection, Selection{BlockSelection{driver.committed().blocks.back().id}});
}

TEST(AddBlock, FollowsTheSelectionAndStopsAt32Bars) {
  EditorDriver driver;
  Current session = demo();
  driver.install(session);
  driver.frame();
  // With the first block selected, a new Answer lands right after it with the motif's length.
  driver.click("Add block");
  driver.click("Add block/Answer");
  const Current after = driver.committed();
  ASSERT_EQ(after.blocks.size(), session.blocks.size() + 1);
  EXPECT_EQ(after.blocks[1].role, Role::Answer);
  // The new Answer's length is taken from the bars of the first motif.
  EXPECT_EQ(after.blocks[1].bars, motif_bars(after, after.motifs[0].id));
  EXPECT_EQ(driver.state().selection, Selection{BlockSelection{after.blocks[1].id}});

  // Fill up to 32 bars: the menu button goes disabled, and removing a block enables it again.
  Current full = demo();
  // One 8-bar block copied three times gives 4 × 8 = 32 bars. refresh_blocks runs after the direct
  // edits, before the session is installed.
  full.blocks.resize(1);
  full.blocks[0].bars = 8;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(duplicate_block(full, 0).ok());
  refresh_blocks(full);
  ASSERT_EQ(total_bars(full), 32u);
  driver.install(full);
  driver.frame();
  driver.frame();
  EXPECT_FALSE(driver.enabled("Add block"));
  // Removing a block brings the total below 32 bars, so Add block is enabled again.
  driver.click("Remove");
  EXPECT_TRUE(driver.enabled("Add block"));
}

TEST(AddBlock, ARestIsOneBarAndTheLengthIsCutToTheRoomLeft) {
  EditorDriver driver;
  Current session = demo();
  session.blocks.resize(1);
  session.blocks[0].bars = 8;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(duplicate_block(session, 0).ok());
  session.blocks[3].bars = 7;  // 31 bars: one left
  refresh_blocks(session);
  driver.install(session);
  driver.frame();
  // Only one bar is left, so the new Statement is cut to one bar and the total stays at 32.
  driver.click("Add block");
  driver.click("Add block/Statement");
  EXPECT_EQ(driver.committed().blocks.size(), 5u);
  EXPECT_EQ(total_bars(driver.committed()), 32u);
}

TEST(BlockInspector, RemovingSelectsTheNeighbourThenNothing) {
  EditorDriver driver;
  Current session = demo();
  session.blocks.resize(2);
  driver.install(session);
  driver.frame();
  driver.click_at(0, 0);  // nothing
  // Select the last block, then remove it: the new last block is selected.
  driver.state().selection = BlockSelection{session.blocks[1].id};
  driver.frame();
  driver.click("Remove");
  EXPECT_EQ(driver.state().selection, Selection{BlockSelection{session.blocks[0].id}});
  // With one block there is no "Into next", and neither move is possible.
  EXPECT_FALSE(driver.has("Into next"));
  EXPECT_FALSE(driver.enabled("Earlier"));
  EXPECT_FALSE(driver.enabled("Later"));
  // Removes the only block left.
  driver.click("Remove");
  EXPECT_TRUE(driver.committed().blocks.empty());
  // The selection is repaired on the next frame, not by the click.
  driver.frame();
  // The repair picks the first motif once no block is left.
  EXPECT_EQ(driver.state().selection, Selection{MotifSelection{session.motifs[0].id}});
}

TEST(BlockInspector, IntoNextBoxShowsAndChoosesTheJoin) {
  EditorDriver driver;
  Current session = demo();
  session.blocks.resize(2);
  // Cut is set so the box's starting text is known.
  session.blocks[0].join = Join::Cut;
  driver.install(session);
  driver.frame();
  driver.state().selection = BlockSelection{session.blocks[0].id};
  driver.frame();
  EXPECT_TRUE(driver.has("Into next: Cut"));
  driver.click("Into next");
  driver.click("Into next/Approach");
  EXPECT_EQ(driver.committed().blocks[0].join, Join::Approach);
  EXPECT_TRUE(driver.has("Into next: Approach"));
}

TEST(BlockInspector, RoleButtonsRederiveTheJoins) {
  EditorDriver driver;
  Current session = demo();
  session.blocks.resize(3);
  // The block is marked kept so the test can see that a role change clears the flag.
  session.blocks[1].kept = true;
  driver.install(session);
  driver.frame();
  driver.state().selection = BlockSelection{session.blocks[1].id};
  driver.frame();
  // The index picks the first of the items named "Rest".
  driver.click("Rest", 0);
  Current after = driver.committed();
  EXPECT_EQ(after.blocks[1].role, Role::Rest);
  EXPECT_EQ(after.blocks[1].join, Join::Cut);
  // Turning the block into a Rest sets the join into it and the join out of it to Cut. A Rest has
  // no options, so neither Another take nor a preview is offered.
  EXPECT_EQ(after.blocks[0].join, Join::Cut);
  EXPECT_FALSE(after.blocks[1].kept);
  EXPECT_FALSE(driver.enabled("Another take"));
  EXPECT_FALSE(driver.has("preview"));

  driver.click("Departure", 0);
  after = driver.committed();
  EXPECT_EQ(after.blocks[1].role, Role::Departure);
  // Changing to Departure derives the previous block's join again, now as Pickup.
  EXPECT_EQ(after.blocks[0].join, Join::Pickup);
  EXPECT_TRUE(driver.enabled("Another take"));
}

TEST(BlockInspector, OptionRowsAndPreviewsChooseTheOption) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  const std::size_t options = driver.committed().blocks[0].options.size();
  ASSERT_GE(options, 2u);
  // Clicking preview 1 sets the block's choice to option 1.
  driver.click("preview", 1);
  EXPECT_EQ(driver.committed().blocks[0].choice, 1u);
  // A choice changes nothing generation reads, so the options stay as they were.
  EXPECT_EQ(driver.committed().blocks[0].options.size(), options);
  driver.click("Keep");
  EXPECT_TRUE(driver.committed().blocks[0].kept);
  EXPECT_TRUE(driver.has("Kept"));
}

TEST(BlockInspector, AnotherTakeChangesTheOptionsOnEveryPressInOneUndoStep) {
  EditorDriver driver;
  const Current session = demo();
  driver.install(session);
  driver.frame();
  // Each block gets six presses; every press must change its options, report no error and add
  // exactly one undo step. On the first press Undo and Redo must give back the exact sessions from
  // before and after.
  for (const Block& block : session.blocks) {
    driver.state().selection = BlockSelection{block.id};
    driver.frame();
    for (int press = 0; press < 6; ++press) {
      const Current before = driver.committed();
      const std::size_t undo_steps = driver.state().undo.size();
      driver.click("Another take");
      const Current after = driver.committed();
      // `block` refers to an element of `session.blocks`, so the pointer difference is that
      // block's index.
      const std::size_t index = static_cast<std::size_t>(&block - session.blocks.data());
      EXPECT_FALSE(same_options(after.blocks[index].options, before.blocks[index].options))
          << "block " << index << " press " << press;
      EXPECT_FALSE(driver.state().status_is_error);
      EXPECT_EQ(driver.state().undo.size(), undo_steps + 1);
      if (press == 0) {
        driver.click("Undo");
        EXPECT_EQ(driver.committed(), before);
        driver.click("Redo");
        EXPECT_EQ(driver.committed(), after);
      }
    }
  }
}

TEST(BlockInspector, AnotherTakeSaysSoWhenNoTakeChangesTheOptions) {
  EditorDriver driver;
  // The unchanging demo has a block (index 2) for which no take gives different options; it is
  // selected before the first frame.
  const Current session = testing::unchanging_demo();
  driver.install(session);
  driver.state().selection = BlockSelection{session.blocks[2].id};
  driver.frame();
  driver.click("Another take");
  EXPECT_EQ(driver.state().status, "No other options for this block with these settings.");
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_EQ(driver.committed(), session);
  EXPECT_TRUE(driver.state().undo.empty());
}

// The playhead is the only TEXT_BRIGHT drawing inside a preview.
bool preview_shows_playhead(const FrameOutput& output, const ItemLog::Item& preview) {
  for (int l = 0; l < output.draw_data->CmdListsCount; ++l) {
    const ImDrawList& list = *output.draw_data->CmdLists[l];
    for (const ImDrawVert& vertex : list.VtxBuffer) {
      if (vertex.col == TEXT_BRIGHT && preview.box.contains(vertex.pos.x, vertex.pos.y)) return true;
    }
  }
  return false;
}

TEST(BlockInspector, OnlyThePlayingOptionShowsAPlayhead) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.click("Audition", 1);  // nothing plays: starts at once
  ASSERT_TRUE(driver.link().auditions.current.has_value());
  // Runs audio so playback is playing with a playhead, and the frame's draw data then holds the
  // playhead for the auditioned option.
  driver.play_audio(8);
  ASSERT_TRUE(driver.link().playback.playing());
  ASSERT_GE(driver.link().playback.playhead(), 0.0);
  const FrameOutput output = driver.frame();
  EXPECT_FALSE(preview_shows_playhead(output, *driver.items().find("preview", 0)));
  EXPECT_TRUE(preview_shows_playhead(output, *driver.items().find("preview", 1)));
}

}  // namespace
}  // namespace sorto::editor
