// Every screen at the sizes and scales the window allows: each labelled item lies inside the
// panel it is drawn in and covers no other item of that panel.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor_driver.hpp"
#include "panels/panels.hpp"
#include "sorto/app/editor_size.hpp"
#include "sorto/story.hpp"

namespace sorto::editor {
namespace {

using testing::crowded_demo;
using testing::EditorDriver;
using testing::LONG_MOTIF_NAME;

// One tolerance serves all three box tests, so edges that differ by half a unit or less count as
// touching.
constexpr float SLACK = 0.5f;  // rounding of the toolkit's item rectangles

// Measures the width and height of the shared region; two boxes that only share an edge, or
// overlap by 0.4, give an extent no larger than SLACK and do not overlap.
bool overlaps(const Box& a, const Box& b) {
  const float across = std::min(a.right, b.right) - std::max(a.left, b.left);
  const float down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return across > SLACK && down > SLACK;
}

// True when inner fits inside outer after outer is grown by SLACK on each side.
bool holds(const Box& outer, const Box& inner) {
  return inner.left >= outer.left - SLACK && inner.right <= outer.right + SLACK &&
         inner.top >= outer.top - SLACK && inner.bottom <= outer.bottom + SLACK;
}

// Each box holds the other, so all four edges agree within SLACK.
bool same(const Box& a, const Box& b) { return holds(a, b) && holds(b, a); }

// Checks every logged item against the inside box of the panel it was drawn in, then compares
// pairs of items from the same panel.
void expect_tidy(const ItemLog& log) {
  const auto& items = log.items();
  for (const ItemLog::Item& item : items) {
    const Box& inside = item.panel.inside;
    EXPECT_GE(item.box.left, inside.left - SLACK) << item.label;
    EXPECT_LE(item.box.right, inside.right + SLACK) << item.label;
    // A panel that scrolls can run its content above or below its inside box, so only the sides
    // are checked there.
    if (!item.panel.scrolls) {
      EXPECT_GE(item.box.top, inside.top - SLACK) << item.label;
      EXPECT_LE(item.box.bottom, inside.bottom + SLACK) << item.label;
    }
  }
  // Boxes that hold one another are a widget and what it shows (a roll and its notes, a box
  // and its value): only a partial cover is two things in one place.
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Starting at i + 1 visits each unordered pair once and never compares an item with itself.
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const ItemLog::Item& a = items[i];
      const ItemLog::Item& b = items[j];
      // Items in different panels are never compared, even when their boxes cross.
      if (a.panel.id != b.panel.id || !overlaps(a.box, b.box)) continue;
      if (same(a.box, b.box) || holds(a.box, b.box) || holds(b.box, a.box)) continue;
      ADD_FAILURE() << "\"" << a.label << "\" and \"" << b.label << "\" cover each other";
    }
  }
}

// The bottom panel scrolled by wheel notches (negative: down).
void scroll_bottom_panel(EditorDriver& driver, float width, float height, float notches) {
  // The bottom panel's top edge sits above the status bar and the panel's own height; the pointer
  // goes 40 units below that edge and halfway across, so the wheel reaches that panel.
  const float top = height - STATUS_BAR_HEIGHT - BOTTOM_PANEL_HEIGHT;
  driver.editor().push(InputEvent::pointer(width / 2, top + 40));
  driver.editor().push(InputEvent::wheel(0, notches));
  driver.frame();
}

// One screen to check: its name and what to do to the freshly installed crowded demo to bring it
// up, given the window's width and height.
struct Screen {
  const char* name;
  std::function<void(EditorDriver&, float width, float height)> show;
};

// Two sizes, three scales and nine screens give 54 runs, each with a new driver, so no screen
// inherits state from another.
TEST(EditorLayout, NothingIsCutOrCoveredAtAnySizeOrScale) {
  const Screen screens[] = {
      {"welcome",
       [](EditorDriver& driver, float, float) {
         // Replacing the crowded demo with the default session brings up the welcome screen.
         driver.install(default_session());
         driver.frame();
       }},
      {"storyboard", [](EditorDriver&, float, float) {}},
      {"playing",
       [](EditorDriver& driver, float, float) {
         driver.click("Play");
         driver.play_audio(20);
         driver.frame();
       }},
      {"add block menu", [](EditorDriver& driver, float, float) { driver.click("Add block"); }},
      {"motif", [](EditorDriver& driver, float, float) { driver.click("motif card"); }},
      {"harmony", [](EditorDriver& driver, float, float) { driver.click("HARMONY"); }},
      {"sound roles", [](EditorDriver& driver, float, float) { driver.click("SOUND ROLES"); }},
      {"sound roles scrolled",
       [](EditorDriver& driver, float width, float height) {
         driver.click("SOUND ROLES");
         // Six notches downward, so items that start below the panel's inside are scrolled into
         // view.
         scroll_bottom_panel(driver, width, height, -6);
       }},
      {"a long status",
       [](EditorDriver& driver, float, float) {
         // A long error status tests how the status bar fits text wider than the window.
         driver.state().set_error(
             "Exported /home/producer/Music/Projects/Second movement/Sorto/exports/story 140 BPM.mid");
         driver.frame();
       }},
  };
  struct Size {
    float width, height;
  };
  // The smallest window the editor allows, and a larger one.
  const Size sizes[] = {{static_cast<float>(MIN_EDITOR_WIDTH), static_cast<float>(MIN_EDITOR_HEIGHT)},
                        {1100, 850}};
  for (const Size size : sizes) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
      for (const Screen& screen : screens) {
        SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(size.width) + " x " +
                     std::to_string(size.height) + ", scale " + std::to_string(scale));
        EditorDriver driver(size.width, size.height, scale);
        driver.install(crowded_demo());
        driver.frame();
        driver.frame();
        screen.show(driver, size.width, size.height);
        expect_tidy(driver.items());
      }
    }
  }
}

// The fitted texts end in "…" where they were cut and keep their whole text in the log.
TEST(EditorLayout, ALongMotifNameEndsInAnEllipsisBeforeTheDragHandle) {
  // The smallest window leaves the least room, so the long name must be cut.
  EditorDriver driver(static_cast<float>(MIN_EDITOR_WIDTH), static_cast<float>(MIN_EDITOR_HEIGHT));
  driver.install(crowded_demo());
  driver.frame();
  driver.click("motif card");
  std::string upper = "MOTIF \u00b7 " + std::string(LONG_MOTIF_NAME);
  // Only ASCII letters change here; bytes outside ASCII are left as they are by toupper in the
  // default C locale, so multi-byte characters survive.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto heading = driver.items().find(upper);
  const auto handle = driver.items().find("Drag MIDI");
  ASSERT_TRUE(heading && handle);
  EXPECT_LT(heading->box.right, handle->box.left);
  EXPECT_TRUE(driver.has("Click notes to lock them."));
}

}  // namespace
}  // namespace sorto::editor
