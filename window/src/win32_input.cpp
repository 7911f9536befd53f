/*
 * Turns Windows input into the editor's terms: virtual-key codes through a fixed table, wheel
 * deltas into notches, and WM_CHAR's UTF-16 units into UTF-8 text, holding the first half of a
 * surrogate pair until the second arrives.
 */
#include "win32_input.hpp"

#include <windows.h>

#include <array>
#include <utility>

namespace sorto::window {

using editor::InputEvent;
using editor::Key;

std::optional<Key> key_for_virtual_key(unsigned int virtual_key) {
  static constexpr std::array<std::pair<unsigned int, Key>, 22> KEYS = {{
      {VK_TAB, Key::Tab},
      {VK_LEFT, Key::Left},
      {VK_RIGHT, Key::Right},
      {VK_UP, Key::Up},
      {VK_DOWN, Key::Down},
      {VK_PRIOR, Key::PageUp},
      {VK_NEXT, Key::PageDown},
      {VK_HOME, Key::Home},
      {VK_END, Key::End},
      {VK_INSERT, Key::Insert},
      {VK_DELETE, Key::Delete},
      {VK_BACK, Key::Backspace},
      {VK_SPACE, Key::Space},
      {VK_RETURN, Key::Enter},
      {VK_ESCAPE, Key::Escape},
      {'A', Key::A},
      {'C', Key::C},
      {'R', Key::R},
      {'V', Key::V},
      {'X', Key::X},
      {'Y', Key::Y},
      {'Z', Key::Z},
  }};
  // Letter keys match by their capital, the virtual-key code Windows gives a letter key.
  for (const auto& [code, key] : KEYS) {
    if (code == virtual_key) return key;
  }
  return std::nullopt;
}

InputEvent wheel_for_delta(int delta, bool horizontal) {
  // A delta of 120 is one notch; a precise wheel's 30 gives 0.25.
  const float notches = static_cast<float>(delta) / static_cast<float>(WHEEL_DELTA);
  // Windows counts a tilt to the right as positive.
  return horizontal ? InputEvent::wheel(-notches, 0) : InputEvent::wheel(0, notches);
}

namespace {

// Writes one code point as 1 to 4 bytes by the ranges below 0x80, 0x800 and 0x10000: U+00E9
// becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string TypedTextDecoder::feed(std::uint16_t unit) {
  // The waiting half is taken and cleared first, so any unit other than its low half drops it.
  const std::uint16_t high = high_surrogate_;
  high_surrogate_ = 0;
  std::string text;
  if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
  } else if (is_low_surrogate(unit)) {
    // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (high != 0)
      append_utf8(text, 0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
  } else if (unit >= 0x20 && unit != 0x7F) {
    append_utf8(text, unit);
  }
  return text;
}

}  // namespace sorto::window
