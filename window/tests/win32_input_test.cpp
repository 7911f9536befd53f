// The parts of the Win32 window shell that decide without a window: which keys the editor gets,
// how wheel deltas count and how WM_CHAR's UTF-16 becomes typed UTF-8.
#include "win32_input.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace sorto::window {
namespace {

using editor::Key;

TEST(Win32Input, KeysTheEditorUses) {
  struct Case {
    unsigned int virtual_key;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {VK_SPACE, Key::Space},
      {VK_RETURN, Key::Enter},
      {VK_TAB, Key::Tab},
      {VK_BACK, Key::Backspace},
      {VK_PRIOR, Key::PageUp},
      {VK_NEXT, Key::PageDown},
      {'Z', Key::Z},
      {'Y', Key::Y},
      {'R', Key::R},
      {VK_DELETE, Key::Delete},
      {VK_ESCAPE, Key::Escape},
      {'B', std::nullopt},
      {VK_CONTROL, std::nullopt},
      {VK_NUMPAD4, std::nullopt},
      {VK_F10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(key_for_virtual_key(c.virtual_key), c.key) << c.virtual_key;
}

TEST(Win32Input, WheelDeltasCountNotchesUpAndLeft) {
  EXPECT_EQ(wheel_for_delta(WHEEL_DELTA, false).wheel_y, 1);
  EXPECT_EQ(wheel_for_delta(-2 * WHEEL_DELTA, false).wheel_y, -2);
  EXPECT_EQ(wheel_for_delta(WHEEL_DELTA / 4, false).wheel_y, 0.25f);  // a precise touchpad
  const editor::InputEvent right = wheel_for_delta(WHEEL_DELTA, true);
  EXPECT_EQ(right.wheel_x, -1);  // a tilt right scrolls the other way from the editor's left
  EXPECT_EQ(right.wheel_y, 0);
}

std::string typed(const std::vector<std::uint16_t>& units) {
  TypedTextDecoder decoder;
  std::string text;
  for (const std::uint16_t unit : units) text += decoder.feed(unit);
  return text;
}

TEST(Win32Input, CharactersBecomeUtf8WithSurrogatePairsJoined) {
  EXPECT_EQ(typed({u'a', u'\u00E9', u'\u266F', u'\u20AC'}), "a\u00E9\u266F\u20AC");
  EXPECT_EQ(typed({0xD83C, 0xDFB5}), "\U0001F3B5");  // a musical note, in two messages

  TypedTextDecoder decoder;
  EXPECT_EQ(decoder.feed(0xD83C), "");  // waits for its second half
  EXPECT_EQ(decoder.feed(0xDFB5), "\U0001F3B5");
}

TEST(Win32Input, ControlCharactersAndLoneSurrogatesTypeNothing) {
  EXPECT_EQ(typed({0x08, 0x0D, 0x1A, 0x1B, 0x7F, u'x'}), "x");  // backspace, enter, Ctrl+Z, escape
  EXPECT_EQ(typed({0xDFB5, u'a'}), "a");                        // a second half alone
  EXPECT_EQ(typed({0xD83C, u'b'}), "b");                        // a first half never completed
  EXPECT_EQ(typed({0xD83C, 0xD83C, 0xDFB5}), "\U0001F3B5");     // the later first half wins
}

}  // namespace
}  // namespace sorto::window
