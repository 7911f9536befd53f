#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace sorto::editor {

// Platform-neutral input, in the editor's points (window pixels divided by the scale). The
// window shells translate their native events into these; the headless tests script them.
enum class Key : std::uint8_t {
  Tab,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Insert,
  Delete,
  Backspace,
  Space,
  Enter,
  Escape,
  A,
  C,
  R,
  V,
  X,
  Y,
  Z,
  Count
};

enum class InputKind : std::uint8_t {
  PointerMove,   // x, y
  PointerLeave,  // the pointer left the window
  ButtonDown,    // button (0 left, 1 right, 2 middle)
  ButtonUp,      // also when the window loses the pointer while the button is held
  Wheel,         // wheel_x, wheel_y in notches, positive up and left
  KeyDown,       // key
  KeyUp,
  Modifiers,  // control, shift, alt, super
  Text,       // text: UTF-8 as typed, never control characters
  FocusLost,  // the window lost the keyboard focus: release held keys, never a held button
  DragOver,   // x, y: a file the window would take is dragged over it from another program
  DragLeave,  // that drag left the window or was given up
  Drop,       // x, y, text: the file's path, dropped onto the window
};

struct InputEvent {
  InputKind kind = InputKind::PointerMove;
  float x = 0;
  float y = 0;
  int button = 0;
  float wheel_x = 0;
  float wheel_y = 0;
  Key key = Key::Space;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string text;

  static InputEvent of(InputKind kind) {
    InputEvent event;
    event.kind = kind;
    return event;
  }
  static InputEvent pointer(float x, float y) {
    InputEvent event = of(InputKind::PointerMove);
    event.x = x;
    event.y = y;
    return event;
  }
  static InputEvent button_down(int button) {
    InputEvent event = of(InputKind::ButtonDown);
    event.button = button;
    return event;
  }
  static InputEvent button_up(int button) {
    InputEvent event = of(InputKind::ButtonUp);
    event.button = button;
    return event;
  }
  static InputEvent wheel(float dx, float dy) {
    InputEvent event = of(InputKind::Wheel);
    event.wheel_x = dx;
    event.wheel_y = dy;
    return event;
  }
  static InputEvent key_down(Key key) {
    InputEvent event = of(InputKind::KeyDown);
    event.key = key;
    return event;
  }
  static InputEvent key_up(Key key) {
    InputEvent event = of(InputKind::KeyUp);
    event.key = key;
    return event;
  }
  static InputEvent modifiers(bool control, bool shift, bool alt = false, bool super = false) {
    InputEvent event = of(InputKind::Modifiers);
    event.control = control;
    event.shift = shift;
    event.alt = alt;
    event.super = super;
    return event;
  }
  static InputEvent drag_over(float x, float y) {
    InputEvent event = of(InputKind::DragOver);
    event.x = x;
    event.y = y;
    return event;
  }
  static InputEvent drop(float x, float y, std::string path) {
    InputEvent event = of(InputKind::Drop);
    event.x = x;
    event.y = y;
    event.text = std::move(path);
    return event;
  }
  static InputEvent typed(std::string utf8) {
    InputEvent event = of(InputKind::Text);
    event.text = std::move(utf8);
    return event;
  }
};

}  // namespace sorto::editor
