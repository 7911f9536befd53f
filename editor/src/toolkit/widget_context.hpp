#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/drop_zone.hpp"
#include "toolkit/item_log.hpp"

namespace sorto::editor {

// A value being typed into, kept from frame to frame: the text the field showed when typing
// started and the text typed so far, so that typing ended by a press on a widget drawn before
// the field still counts.
struct TypedEntry {
  unsigned int id = 0;  // the toolkit id of the widget; 0 while nothing is typed
  int frame = 0;        // the last frame that drew its field
  std::string initial;
  std::string text;
};

// What typing reported during one frame.
struct TypingOutcome {
  bool ended = false;                          // a typed entry ended: its value is an undo step of its own
  std::optional<std::string_view> unreadable;  // the message of a field whose text was no value
};

// What the widgets of one editor keep in its toolkit context (the context's user data).
struct WidgetContext {
  ItemLog items;
  TypedEntry typing;
  TypingOutcome outcome;
  FileDrop file_drop;
};

// The current toolkit context's widget data; null in a context without one.
WidgetContext* widget_context();

// The frame's typing outcome, cleared for the next frame.
TypingOutcome take_typing_outcome();

}  // namespace sorto::editor
