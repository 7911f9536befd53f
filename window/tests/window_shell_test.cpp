// The parts of the window shell that decide without a display: when frames run and paint, and
// how X input becomes editor input.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "frame_pacer.hpp"
#include "x11_input.hpp"

namespace sorto::window {
namespace {

using editor::InputKind;
using editor::Key;

// frame_ran(now, interval) sets the next due time: after frame_ran(0, 150) a frame is due at 150
// but not at 149, and after frame_ran(160, 33) at 193 but not at 192.
TEST(FramePacer, RunsOnInputOrWhenDueAndPaintsOnlyChangedFrames) {
  FramePacer pacer;
  EXPECT_TRUE(pacer.frame_due(0));
  EXPECT_TRUE(pacer.should_paint(7));  // the first frame always paints
  pacer.frame_ran(0, 150);
  pacer.painted(7);

  EXPECT_FALSE(pacer.frame_due(149));
  EXPECT_TRUE(pacer.frame_due(150));
  pacer.frame_ran(150, 150);
  // should_paint compares the frame with the one last passed to painted(), so 7 is skipped and 8
  // paints.
  EXPECT_FALSE(pacer.should_paint(7));  // an idle frame equal to the one on screen
  EXPECT_TRUE(pacer.should_paint(8));

  // Input makes a frame due at once, at 160, although 150 + 150 = 300 has not come.
  pacer.input_arrived();
  EXPECT_TRUE(pacer.frame_due(160));
  pacer.frame_ran(160, 33);
  EXPECT_FALSE(pacer.frame_due(192));
  EXPECT_TRUE(pacer.frame_due(193));

  pacer.force_repaint();  // expose or resize: the same picture is painted again
  // Due at 170, before 193, and 7 paints again although it is on screen.
  EXPECT_TRUE(pacer.frame_due(170));
  EXPECT_TRUE(pacer.should_paint(7));
  pacer.painted(7);
  EXPECT_FALSE(pacer.should_paint(7));
}

TEST(X11Input, KeysTheEditorUses) {
  struct Case {
    KeySym keysym;
    std::optional<Key> key;
  };
  // The keypad's Enter and Left and ISO_Left_Tab (Shift+Tab) map like the main keys. Among letters
  // only z, y and r map, and é maps to no key.
  const Case cases[] = {
      {XK_space, Key::Space},
      {XK_Return, Key::Enter},
      {XK_KP_Enter, Key::Enter},
      {XK_ISO_Left_Tab, Key::Tab},
      {XK_BackSpace, Key::Backspace},
      {XK_z, Key::Z},
      {XK_y, Key::Y},
      {XK_r, Key::R},
      {XK_KP_Left, Key::Left},
      {XK_b, std::nullopt},
      {XK_Control_L, std::nullopt},
      {XK_eacute, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(key_for_keysym(c.keysym), c.key) << XKeysymToString(c.keysym);
}

TEST(X11Input, ModifiersIncludeTheKeyThatChangesThem) {
  // X reports modifiers as they were before the event, so the key being pressed or released is
  // folded in.
  const editor::InputEvent pressed = modifiers_after(0, XK_Control_L, true);
  EXPECT_EQ(pressed.kind, InputKind::Modifiers);
  EXPECT_TRUE(pressed.control);
  // Releasing the right Control clears control even though ControlMask is still set.
  EXPECT_FALSE(modifiers_after(ControlMask, XK_Control_R, false).control);
  // Mod1 becomes alt and Mod4 super. A non-modifier key leaves the mask as given.
  const editor::InputEvent held = modifiers_after(ShiftMask | Mod1Mask | Mod4Mask, XK_a, true);
  EXPECT_TRUE(held.shift && held.alt && held.super);
  EXPECT_FALSE(held.control);
}

TEST(X11Input, ButtonsAndWheel) {
  // Left is 0, right (Button3) 1 and middle (Button2) 2. Buttons 4 to 7 are wheel notches, not
  // buttons.
  EXPECT_EQ(editor_button(Button1), 0);
  EXPECT_EQ(editor_button(Button3), 1);
  EXPECT_EQ(editor_button(Button2), 2);
  EXPECT_FALSE(editor_button(4));
  // Buttons 4 and 5 scroll vertically and 6 and 7 horizontally, one notch each.
  EXPECT_EQ(wheel_for_button(4)->wheel_y, 1);
  EXPECT_EQ(wheel_for_button(5)->wheel_y, -1);
  EXPECT_EQ(wheel_for_button(6)->wheel_x, 1);
  EXPECT_EQ(wheel_for_button(7)->wheel_x, -1);
  EXPECT_FALSE(wheel_for_button(Button1));
}

TEST(X11Input, TypedTextDropsControlCharactersAndShortcuts) {
  // Printable UTF-8 passes, also with Shift held.
  EXPECT_EQ(typed_text("\xC3\xA9", 0), "\xC3\xA9");          // é
  EXPECT_EQ(typed_text("\xC3\x9F", ShiftMask), "\xC3\x9F");  // ß
  // With Control held nothing is typed, whether X gives a control character or a plain letter.
  EXPECT_EQ(typed_text("\x1A", ControlMask), "");            // Control+Z
  EXPECT_EQ(typed_text("z", ControlMask), "");
  // Tab and DEL are dropped and the letters around them kept.
  EXPECT_EQ(typed_text("a\tb\x7F", 0), "ab");
  // The count 3 is the byte length. E9 and DF become two-byte UTF-8 sequences, and ASCII stays one
  // byte.
  EXPECT_EQ(latin1_to_utf8("\xE9\xDF"
                           "a",
                           3),
            "\xC3\xA9\xC3\x9F"
            "a");
}

}  // namespace
}  // namespace sorto::window
