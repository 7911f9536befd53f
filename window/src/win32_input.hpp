#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sorto/editor/input.hpp"

namespace sorto::window {

// The editor's key for a Windows virtual-key code, or none for keys the editor does not use.
std::optional<editor::Key> key_for_virtual_key(unsigned int virtual_key);

// Wheel notches of a WM_MOUSEWHEEL or WM_MOUSEHWHEEL delta (120 a notch, finer on precise
// wheels), as the editor counts them: positive up and left.
editor::InputEvent wheel_for_delta(int delta, bool horizontal);

// Turns the UTF-16 units of WM_CHAR messages into typed UTF-8 text: a surrogate pair arrives as
// two messages, so the first half waits for the second. Control characters type nothing; a
// lone half of a pair is dropped.
class TypedTextDecoder {
 public:
  // The text completed by this unit; empty while waiting or for a control character.
  std::string feed(std::uint16_t unit);

 private:
  std::uint16_t high_surrogate_ = 0;
};

}  // namespace sorto::window
