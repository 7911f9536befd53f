#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logic/box.hpp"
#include "toolkit/style.hpp"

struct ImFont;
struct ImVec2;

namespace sorto::editor {

// Small building blocks over the toolkit, in the editor's look. Every text is drawn as given,
// without the toolkit's "##" id convention; ids come from ImGui::PushID where needed.

// Text at a size and colour on the current line.
void text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content);
// The width of text in the current font.
float text_width(std::string_view content);
// A field's label in the current font (and `color` when given), lowered to the text line of the
// framed widgets beside it.
void field_label(std::string_view content, std::optional<std::uint32_t> color = std::nullopt);
// Text at the right end of the current row.
void right_aligned_text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content);
// Wrapped help text at 12 points in TEXT_DIM.
void help_text(const Fonts& fonts, std::string_view content, TextSize size = TextSize::Help);
// Text with extra space after every glyph, drawn glyph by glyph; returns its width.
float spaced_text_width(const Fonts& fonts, TextSize size, std::string_view content, float spacing);
void spaced_text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content,
                 float spacing);
// A section heading: upper case, 11 points, letter spacing 1.2, TEXT_DIM; logged under its
// upper-case text, and fitted to `max_width` like fitted_text.
void heading(const Fonts& fonts, std::string_view content, float max_width = FLT_MAX);

// Text that must fit a width: `content` cut at a glyph and ended with "…" so that it takes at
// most `max_width` at `font` (the current font when null); unchanged when it fits.
std::string fit_text(std::string_view content, float max_width, ImFont* font = nullptr);
// A fitted text at a size and colour on the current line, logged under its whole text; where it
// had to be cut, the whole text shows as its tooltip.
void fitted_text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content,
                 float max_width);
// The whole text as the last item's tooltip when what it shows was cut.
void cut_text_tooltip(std::string_view whole, std::string_view shown);

// For a text field just drawn: its whole text as tooltip while it is not being edited and is
// too long for the field.
void cut_field_tooltip(std::string_view value);

// Lays a row's items left to right and starts a new line, at `indent` (a cursor x of the
// window; the line's start when negative), where the next item would pass the right edge.
class WrappingRow {
 public:
  explicit WrappingRow(float indent = -1) : indent_(indent) {}
  // Call before each item with the width it takes.
  void place(float width);

 private:
  float indent_;
  bool started_ = false;
};

// A rectangle at the cursor that takes the pointer: an invisible item, logged under `label` (also
// its id in the current id stack). It stays the last item, for tooltips and drags that follow.
struct ClickArea {
  Box box;
  bool pressed = false;  // pressed and released on it, as a button is
  bool clicked = false;  // the left button went down on it in this frame
  bool hovered = false;
  bool held = false;  // the button that went down on it is still down
};
ClickArea click_area(std::string_view label, float width, float height);

// The outline of the last item by its state: OUTLINE idle, OUTLINE_ACTIVE hovered, ACCENT held.
void outline_last_item();

// The width a check box with this label takes.
float check_box_width(std::string_view label);
// The width a button with this label takes (its text and the padding beside it).
float button_width(std::string_view label);
// A push button; `fill` colours its background (ACCENT for the primary actions). False while
// disabled.
bool button(std::string_view label, bool enabled = true, std::optional<std::uint32_t> fill = std::nullopt,
            float min_width = 0);
// A button laid into `row`.
bool button(WrappingRow& row, std::string_view label, bool enabled = true);
// A toggle that reads as pressed while on.
bool toggle(std::string_view label, bool on);
// A radio button showing `label` fitted to `max_width` (see fit_text); logged under the whole
// label, which is its tooltip where it had to be cut. True when clicked.
bool radio_button(std::string_view label, bool selected, float max_width);
// A section that opens and closes under a frameless header; true while open.
bool section_header(std::string_view label);
// Whether the section_header `label` of the current window is open, before it is drawn.
bool section_open(std::string_view label);
// A frameless label that can be clicked; highlighted while selected.
bool selectable_label(std::string_view label, bool selected, std::uint32_t color);
// Inside a popup (a menu, a box's list): Escape closes it.
void close_on_escape();
// A tooltip for the last item when the pointer rests on it (also when it is disabled).
void item_tooltip(std::string_view content);

// The toolkit's string arguments need terminated text.
struct TerminatedText {
  explicit TerminatedText(std::string_view text);
  const char* c_str() const { return buffer; }
  const char* end() const { return buffer + length; }
  char buffer[512];
  std::size_t length;
};

}  // namespace sorto::editor
