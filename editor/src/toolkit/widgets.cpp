/*
 * Builds the editor's small widgets on Dear ImGui: text at fixed sizes, text fitted to a width
 * with "…", letter-spaced text drawn glyph by glyph, outlined buttons, a wrapping row layout and
 * tooltips. Most widgets call log_item right after drawing, so the item log sees each one. The
 * tooltip helpers read the toolkit's last item, so they must follow the item they describe
 * directly. TerminatedText copies string views into a 512-byte buffer for the toolkit calls that
 * need terminated strings.
 */
#include "toolkit/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/item_log.hpp"

namespace sorto::editor {

// Text longer than 511 bytes is cut to 511 bytes, which leaves room for the terminator.
TerminatedText::TerminatedText(std::string_view text) : length(std::min(text.size(), sizeof buffer - 1)) {
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

void text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content) {
  ImGui::PushFont(fonts[size]);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  // The begin/end form needs no terminator, so no TerminatedText copy is made here.
  ImGui::TextUnformatted(content.data(), content.data() + content.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

float text_width(std::string_view content) {
  const TerminatedText text(content);
  return ImGui::CalcTextSize(text.c_str(), text.end()).x;
}

void field_label(std::string_view content, std::optional<std::uint32_t> color) {
  ImGui::AlignTextToFramePadding();
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, *color);
  ImGui::TextUnformatted(content.data(), content.data() + content.size());
  if (color) ImGui::PopStyleColor();
}

void right_aligned_text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content) {
  ImGui::PushFont(fonts[size]);
  const TerminatedText terminated(content);
  // The width is measured in the target font. That font is popped before SameLine and pushed again
  // by text.
  const float width = ImGui::CalcTextSize(terminated.c_str(), terminated.end()).x;
  ImGui::PopFont();
  // The x position is the content edge minus the text width, but never left of the cursor. With a
  // content edge at 300 and a width of 80 the text starts at 220. If the cursor already stands at
  // 250, it starts at 250.
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - width, ImGui::GetCursorPosX()));
  text(fonts, size, color, content);
}

void help_text(const Fonts& fonts, std::string_view content, TextSize size) {
  ImGui::PushFont(fonts[size]);
  ImGui::PushStyleColor(ImGuiCol_Text, TEXT_DIM);
  // A wrap position of 0 wraps at the window's content edge.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(content.data(), content.data() + content.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

namespace {

// Calls `glyph` with each UTF-8 sequence of `content`.
template <class Visit>
void for_each_glyph(std::string_view content, Visit glyph) {
  const char* p = content.data();
  const char* end = p + content.size();
  while (p < end) {
    unsigned int codepoint = 0;
    const int length = ImTextCharFromUtf8(&codepoint, p, end);
    // A zero return is treated as one byte, so the loop always advances, even on malformed input.
    const int step = length > 0 ? length : 1;
    glyph(p, p + step);
    p += step;
  }
}

// The longest start of `content` that, ended with "…", measures at most `max_width`; cut only
// between glyphs.
template <class Measure>
std::string fit_with(std::string_view content, float max_width, Measure width_of) {
  // Text that already fits is returned whole, with no "…".
  if (width_of(content) <= max_width) return std::string(content);
  // ends[i] is the byte offset just past glyph i+1, so any prefix cut from it ends between glyphs.
  std::vector<std::size_t> ends;
  for_each_glyph(content, [&](const char*, const char* end) {
    ends.push_back(static_cast<std::size_t>(end - content.data()));
  });
  const auto shortened = [&](std::size_t glyphs) {
    // Trailing spaces are dropped before "…", so the ellipsis never follows a gap. A count of 0
    // gives a bare "…".
    std::string shown(content.substr(0, glyphs == 0 ? 0 : ends[glyphs - 1]));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown + "\u2026";
  };
  // Widths grow with the glyphs kept: the largest count that fits, by halving.
  std::size_t low = 0;
  std::size_t high = ends.size();
  while (low < high) {
    // middle rounds up, so low = middle always moves the search forward. With 10 glyphs, 5 is
    // tried first; if it fits, 8 is tried; if that is too wide, high becomes 7, and so on. When
    // not even the bare "…" fits, low stays 0 and the bare "…" is returned anyway.
    const std::size_t middle = (low + high + 1) / 2;
    if (width_of(shortened(middle)) <= max_width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return shortened(low);
}

}  // namespace

float spaced_text_width(const Fonts& fonts, TextSize size, std::string_view content, float spacing) {
  ImFont* font = fonts[size];
  // FontGlobalScale is applied by hand, because CalcTextSizeA takes an explicit size.
  const float font_size = font->FontSize * ImGui::GetIO().FontGlobalScale;
  float width = 0;
  int glyphs = 0;
  for_each_glyph(content, [&](const char* begin, const char* end) {
    width += font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, begin, end).x;
    ++glyphs;
  });
  // Spacing is added only between glyphs, so n glyphs get n-1 gaps. For "ABC" with spacing 1.2,
  // the result is the glyph widths plus 2.4. Empty text gives 0.
  return width + spacing * static_cast<float>(std::max(glyphs - 1, 0));
}

void spaced_text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content,
                 float spacing) {
  ImFont* font = fonts[size];
  const float font_size = font->FontSize * ImGui::GetIO().FontGlobalScale;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  float x = origin.x;
  for_each_glyph(content, [&](const char* begin, const char* end) {
    // Glyphs go straight to the draw list without moving the cursor. x steps by each glyph's width
    // plus the spacing.
    draw->AddText(font, font_size, ImVec2(x, origin.y), color, begin, end);
    x += font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, begin, end).x + spacing;
  });
  // The dummy reserves the drawn area, so layout advances and it becomes the last item for the
  // tooltip that follows. Its width leaves out the trailing gap.
  ImGui::Dummy(ImVec2(spaced_text_width(fonts, size, content, spacing), font_size));
}

void heading(const Fonts& fonts, std::string_view content, float max_width) {
  std::string upper(content);
  // Only ASCII letters are raised. Every other byte is kept as is, so UTF-8 sequences stay intact.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  const std::string shown = fit_with(upper, max_width, [&](std::string_view part) {
    return spaced_text_width(fonts, TextSize::Heading, part, HEADING_SPACING);
  });
  spaced_text(fonts, TextSize::Heading, TEXT_DIM, shown, HEADING_SPACING);
  // The heading is logged and given a tooltip under its whole upper-case text, not the cut one.
  log_item(upper);
  cut_text_tooltip(upper, shown);
}

std::string fit_text(std::string_view content, float max_width, ImFont* font) {
  if (font == nullptr) font = ImGui::GetFont();
  const float size = font->FontSize * ImGui::GetIO().FontGlobalScale;
  return fit_with(content, max_width, [&](std::string_view part) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, part.data(), part.data() + part.size()).x;
  });
}

void cut_text_tooltip(std::string_view whole, std::string_view shown) {
  if (shown != whole) item_tooltip(whole);
}

void fitted_text(const Fonts& fonts, TextSize size, std::uint32_t color, std::string_view content,
                 float max_width) {
  const std::string shown = fit_text(content, max_width, fonts[size]);
  text(fonts, size, color, shown);
  log_item(content);
  cut_text_tooltip(content, shown);
}

void cut_field_tooltip(std::string_view value) {
  // No tooltip shows while the field is being typed into. The room is the item's width minus the
  // frame padding on both sides.
  if (ImGui::IsItemActive()) return;
  const float room = ImGui::GetItemRectSize().x - 2 * ImGui::GetStyle().FramePadding.x;
  if (text_width(value) > room) item_tooltip(value);
}

void WrappingRow::place(float width) {
  if (started_) {
    // On the first call the row only marks itself started. Later calls take the last item's right
    // edge plus the item spacing. For example, with an edge at 200, spacing 8, width 60 and a
    // right edge of 250, 268 passes 250, so the item wraps.
    const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (next + width <= right) {
      ImGui::SameLine();
    } else if (indent_ >= 0) {
      // With no SameLine, the toolkit has already moved the cursor to a new line. A non-negative
      // indent only shifts that line's start, in window coordinates.
      ImGui::SetCursorPosX(indent_);
    }
  }
  started_ = true;
}

ClickArea click_area(std::string_view label, float width, float height) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const TerminatedText terminated(label);
  ClickArea area;
  area.box = {origin.x, origin.y, origin.x + width, origin.y + height};
  area.pressed =
      ImGui::InvisibleButton(terminated.c_str(), ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
  area.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  area.hovered = ImGui::IsItemHovered();
  area.held = ImGui::IsItemActive();
  log_item(label);
  return area;
}

void outline_last_item() {
  std::uint32_t color = OUTLINE;
  // Held wins over hovered, because a held item is normally hovered too.
  if (ImGui::IsItemActive()) {
    color = ACCENT;
  } else if (ImGui::IsItemHovered()) {
    color = OUTLINE_ACTIVE;
  }
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color, ROUNDING, 0,
                                      THIN_LINE);
}

float check_box_width(std::string_view label) {
  // The check square is one frame height wide, followed by the inner spacing and the label.
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(label);
}

float button_width(std::string_view label) {
  const TerminatedText text(label);
  return ImGui::CalcTextSize(text.c_str(), text.end()).x + ImGui::GetStyle().FramePadding.x * 2;
}

bool button(std::string_view label, bool enabled, std::optional<std::uint32_t> fill, float min_width) {
  const TerminatedText text(label);
  if (!enabled) ImGui::BeginDisabled();
  if (fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, *fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, *fill);
    // Hover keeps the fill unchanged, and a press shows it at 80% opacity.
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, with_alpha(*fill, 0.8f));
  }
  ImGui::PushID(text.c_str());
  const ImVec2 size(std::max(min_width, button_width(label)), 0.0f);
  // A transparent border hides the toolkit's frame border, so only outline_last_item's outline
  // shows.
  ImGui::PushStyleColor(ImGuiCol_Border, 0u);
  const bool pressed = ImGui::ButtonEx(text.c_str(), size, ImGuiButtonFlags_None);
  ImGui::PopStyleColor();
  outline_last_item();
  log_item(label, enabled);
  ImGui::PopID();
  // The style colours are popped in the reverse order of their pushes, and the disabled scope ends
  // last.
  if (fill) ImGui::PopStyleColor(3);
  if (!enabled) ImGui::EndDisabled();
  return pressed && enabled;
}

bool button(WrappingRow& row, std::string_view label, bool enabled) {
  // Only the button's own width is reported, which matches the default min_width of 0.
  row.place(button_width(label));
  return button(label, enabled);
}

bool toggle(std::string_view label, bool on) {
  if (on) {
    // This is the theme's pressed colour, so an "on" toggle looks held down.
    ImGui::PushStyleColor(ImGuiCol_Button, rgb(58, 18, 34));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(70, 22, 40));
  }
  const bool pressed = button(label);
  if (on) ImGui::PopStyleColor(2);
  return pressed;
}

bool radio_button(std::string_view label, bool selected, float max_width) {
  const std::string fitted = fit_text(label, max_width);
  const bool pressed = ImGui::RadioButton(fitted.c_str(), selected);
  log_item(label);
  cut_text_tooltip(label, fitted);
  return pressed;
}

bool section_header(std::string_view label) {
  const TerminatedText text(label);
  // A transparent Header colour keeps the closed header frameless. The hovered and active colours
  // still show.
  ImGui::PushStyleColor(ImGuiCol_Header, 0u);
  const bool open = ImGui::CollapsingHeader(text.c_str());
  ImGui::PopStyleColor();
  log_item(label);
  return open;
}

bool section_open(std::string_view label) {
  const TerminatedText text(label);
  // This reads the open flag that CollapsingHeader keeps under its id in the window's state
  // storage. It matches only when called with the same window and id stack as the header. Before
  // the first open, the default 0 reads as closed.
  return ImGui::GetStateStorage()->GetInt(ImGui::GetID(text.c_str()), 0) != 0;
}

bool selectable_label(std::string_view label, bool selected, std::uint32_t color) {
  const TerminatedText text(label);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  // Sizing to the text keeps the clickable area to the label, not the whole row.
  const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.end());
  const bool pressed = ImGui::Selectable(text.c_str(), selected, ImGuiSelectableFlags_None, size);
  if (selected) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ACCENT, ROUNDING, 0,
                                        THIN_LINE);
  }
  log_item(label);
  ImGui::PopStyleColor();
  return pressed;
}

void close_on_escape() {
  // Passing false ignores key repeat, so one press closes one popup.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
}

void item_tooltip(std::string_view content) {
  // AllowWhenDisabled lets disabled buttons explain themselves.
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(TOOLTIP_WIDTH);
  ImGui::TextUnformatted(content.data(), content.data() + content.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace sorto::editor
