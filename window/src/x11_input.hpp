#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "sorto/editor/input.hpp"

namespace sorto::window {

// The editor's key for an X key symbol, or none for keys the editor does not use.
std::optional<editor::Key> key_for_keysym(KeySym keysym);

// The modifiers held after a key or button event: the event's state before it, changed by the
// event's own key when that is a modifier.
editor::InputEvent modifiers_after(unsigned int state, KeySym keysym, bool pressed);

// Pointer buttons 1..3 as the editor numbers them (0 left, 1 right, 2 middle); none for wheels.
std::optional<int> editor_button(unsigned int x_button);
// Wheel notches of buttons 4..7 (up, down, left, right); none for other buttons.
std::optional<editor::InputEvent> wheel_for_button(unsigned int x_button);

// Typed text as the editor takes it: without control characters, and nothing while Control or
// Alt is held (those are shortcuts).
std::string typed_text(const std::string& utf8, unsigned int state);
// UTF-8 of a Latin-1 string, for lookups without an input method.
std::string latin1_to_utf8(const char* text, int length);

}  // namespace sorto::window
