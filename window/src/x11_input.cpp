/*
 * Translates X11 key symbols, modifier state and pointer buttons into the editor's input events,
 * and turns looked-up key text into the UTF-8 the editor takes as typing. None of the functions
 * keep state; the shell pushes the modifiers first, then the key or button that follows.
 */
#include "x11_input.hpp"

#include <X11/keysym.h>

#include <array>
#include <utility>

namespace sorto::window {

using editor::InputEvent;
using editor::Key;

std::optional<Key> key_for_keysym(KeySym keysym) {
  // Keypad keys and ISO_Left_Tab share keys with their main counterparts. Only the letters'
  // lowercase forms are listed, because the shell looks symbols up at index 0.
  static constexpr std::array<std::pair<KeySym, Key>, 32> KEYS = {{
      {XK_Tab, Key::Tab},
      {XK_ISO_Left_Tab, Key::Tab},
      {XK_Left, Key::Left},
      {XK_KP_Left, Key::Left},
      {XK_Right, Key::Right},
      {XK_KP_Right, Key::Right},
      {XK_Up, Key::Up},
      {XK_KP_Up, Key::Up},
      {XK_Down, Key::Down},
      {XK_KP_Down, Key::Down},
      {XK_Page_Up, Key::PageUp},
      {XK_Page_Down, Key::PageDown},
      {XK_Home, Key::Home},
      {XK_KP_Home, Key::Home},
      {XK_End, Key::End},
      {XK_KP_End, Key::End},
      {XK_Insert, Key::Insert},
      {XK_Delete, Key::Delete},
      {XK_KP_Delete, Key::Delete},
      {XK_BackSpace, Key::Backspace},
      {XK_space, Key::Space},
      {XK_Return, Key::Enter},
      {XK_KP_Enter, Key::Enter},
      {XK_Escape, Key::Escape},
      {XK_a, Key::A},
      {XK_c, Key::C},
      {XK_r, Key::R},
      {XK_v, Key::V},
      {XK_x, Key::X},
      {XK_y, Key::Y},
      {XK_z, Key::Z},
      {XK_KP_Insert, Key::Insert},
  }};
  // A linear scan in which the first match wins; unlisted symbols give none.
  for (const auto& [symbol, key] : KEYS) {
    if (symbol == keysym) return key;
  }
  return std::nullopt;
}

InputEvent modifiers_after(unsigned int state, KeySym keysym, bool pressed) {
  bool control = (state & ControlMask) != 0;
  bool shift = (state & ShiftMask) != 0;
  bool alt = (state & Mod1Mask) != 0;
  bool super = (state & Mod4Mask) != 0;
  // The state is from before the event, so a modifier key's own change is applied here: Shift_L
  // pressed with state 0 gives shift true, and released with ShiftMask set gives false.
  switch (keysym) {
    case XK_Control_L:
    case XK_Control_R:
      control = pressed;
      break;
    case XK_Shift_L:
    case XK_Shift_R:
      shift = pressed;
      break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      alt = pressed;
      break;
    case XK_Super_L:
    case XK_Super_R:
      super = pressed;
      break;
    default:
      break;
  }
  return InputEvent::modifiers(control, shift, alt, super);
}

std::optional<int> editor_button(unsigned int x_button) {
  // X numbers the middle button 2 and the right button 3, so the mapping swaps them.
  switch (x_button) {
    case Button1:
      return 0;
    case Button2:
      return 2;
    case Button3:
      return 1;
    default:
      return std::nullopt;
  }
}

std::optional<InputEvent> wheel_for_button(unsigned int x_button) {
  switch (x_button) {
    case 4:
      return InputEvent::wheel(0, 1);
    case 5:
      return InputEvent::wheel(0, -1);
    case 6:
      return InputEvent::wheel(1, 0);
    case 7:
      return InputEvent::wheel(-1, 0);
    default:
      return std::nullopt;
  }
}

std::string typed_text(const std::string& utf8, unsigned int state) {
  if ((state & (ControlMask | Mod1Mask)) != 0) return {};
  std::string text;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte of a multibyte UTF-8 sequence is 0x80 or above, so only ASCII controls and DEL
    // are dropped.
    if (byte >= 0x20 && byte != 0x7F) text += c;
  }
  return text;
}

std::string latin1_to_utf8(const char* text, int length) {
  std::string utf8;
  for (int i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      utf8 += static_cast<char>(byte);
    } else {
      // For example, 0xE9 becomes 0xC0|3 = 0xC3, followed by 0x80|0x29 = 0xA9.
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

}  // namespace sorto::window
