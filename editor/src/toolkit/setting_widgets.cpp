/*
 * Setting widgets built on Dear ImGui: a choice box, drag and slider fields for int, double,
 * 64-bit unsigned and pitch values, and check boxes. Each logs itself to the item log, and value
 * fields also log a "name: value" entry, so that scripted input can find them. All numeric fields
 * go through clamped_value, which lets the user either drag the value or type it. When typing
 * ends, a per-type reader parses the text, and typing_ended receives either nothing or the
 * unreadable message. A changed value is clamped into its range before it is stored. The
 * WrappingRow overloads reserve their full width in the row before drawing.
 */
#include "toolkit/setting_widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "logic/note_names.hpp"
#include "logic/typed_values.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/typed_entry.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr ImGuiSliderFlags CLAMPED = ImGuiSliderFlags_AlwaysClamp;

// Boxes too narrow for an arrow show their value alone.
constexpr float ARROW_MIN_WIDTH = 70;

// The "##" prefix hides the label, so the name serves only as the widget's ID.
std::string hidden_id(std::string_view name) { return "##" + std::string(name); }

// Maps the three value types used here to Dear ImGui's data type tags.
template <class T>
constexpr ImGuiDataType data_type() {
  if constexpr (std::is_same_v<T, int>) return ImGuiDataType_S32;
  if constexpr (std::is_same_v<T, double>) return ImGuiDataType_Double;
  if constexpr (std::is_same_v<T, ImU64>) return ImGuiDataType_U64;
}

template <class T>
void log_value(std::string_view name, const char* format, T value) {
  // The shown value is formatted with the field's own format into 64 characters and cut off beyond
  // that.
  std::array<char, 64> shown{};
  ImFormatString(shown.data(), shown.size(), format, value);
  log_shown(name, shown.data());
}

// A drag value, or a slider, over [min, max] whose stored value never leaves the range. Dragged,
// it changes as the pointer moves; typed into, it takes the text once typing ends: `read` gives
// the value of the text (held in the range), or none, and then the value stays and `unreadable`
// is reported.
template <class T, class Read>
bool clamped_value(bool slider, std::string_view name, T& value, T min, T max, float speed,
                   const char* format, float width, ImGuiSliderFlags flags, Read read,
                   std::string_view unreadable) {
  const std::string id = hidden_id(name);
  bool typing = false;
  // typed_text handles the field's text-entry form: `typing` tells whether that form is in use,
  // and a returned text is an entry that has just been finished.
  const std::optional<std::string> typed = typed_text(id.c_str(), width, typing);
  T edited = value;
  bool changed = false;
  if (!typing) {
    ImGui::SetNextItemWidth(width);
    changed = slider
                  ? ImGui::SliderScalar(id.c_str(), data_type<T>(), &edited, &min, &max, format, flags)
                  : ImGui::DragScalar(id.c_str(), data_type<T>(), &edited, speed, &min, &max, format, flags);
    // When the field turns into a text entry in this frame, any change the drag made is dropped,
    // so the value then moves only through the typed text.
    if (typing_started(id.c_str())) changed = false;
  }
  outline_last_item();
  log_item(name);
  // The stored value is logged, not `edited`, so the log shows the value before this frame's
  // change.
  log_value(name, format, value);
  if (typed) {
    const std::optional<T> typed_value = read(*typed);
    // typing_ended gets no message when the text was read, and the unreadable message when it was
    // not.
    typing_ended(typed_value ? std::nullopt : std::optional(unreadable));
    if (typed_value) {
      edited = *typed_value;
      // A typed value equal to the current one reports no change.
      changed = edited != value;
    }
  }
  // The clamp covers both paths, the dragged value and the typed one.
  if (changed) value = std::clamp(edited, min, max);
  return changed;
}

template <class T>
bool number_value(bool slider, std::string_view name, T& value, T min, T max, float speed, const char* format,
                  float width, ImGuiSliderFlags flags, std::string_view unreadable) {
  // The typed text is read against the same format and bounds the field displays.
  const auto read = [&](std::string_view text) { return read_typed(text, format, min, max); };
  return clamped_value(slider, name, value, min, max, speed, format, width, flags, read, unreadable);
}

}  // namespace

void log_shown(std::string_view name, std::string_view shown) {
  log_item(std::string(name) + ": " + std::string(shown));
}

std::optional<std::size_t> choice_box(std::string_view name, std::string_view shown,
                                      std::span<const std::string_view> labels, float width,
                                      std::string_view tooltip,
                                      std::span<const std::string_view> entry_tooltips) {
  const std::string id = hidden_id(name);
  const bool arrow = width >= ARROW_MIN_WIDTH;
  // A value too long for the box ends in "…" and shows whole in the tooltip.
  const float text_room =
      width - 2 * ImGui::GetStyle().FramePadding.x - (arrow ? ImGui::GetFrameHeight() : 0.0f);
  const std::string fitted = fit_text(shown, text_room);
  ImGui::SetNextItemWidth(width);
  const ImGuiComboFlags flags = arrow ? 0 : ImGuiComboFlags_NoArrowButton;
  if (!ImGui::BeginCombo(id.c_str(), fitted.c_str(), flags | ImGuiComboFlags_HeightLarge)) {
    outline_last_item();
    log_item(name);
    log_shown(name, shown);
    if (fitted != shown) {
      // A cut-off value puts the whole value first in the tooltip, followed by any given tooltip
      // on a new line.
      item_tooltip(tooltip.empty() ? std::string(shown) : std::string(shown) + "\n" + std::string(tooltip));
    } else if (!tooltip.empty()) {
      item_tooltip(tooltip);
    }
    return std::nullopt;
  }
  // From here on the list is open, and the entries drawn before EndCombo belong to it.
  close_on_escape();
  // Open, the last item is the list's window: the box keeps its plain outline meanwhile.
  std::optional<std::size_t> chosen;
  // Entries logged while the list is open are named "name/label".
  const LogScope scope(name);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const TerminatedText label(labels[i]);
    ImGui::PushID(static_cast<int>(i));
    // The entry equal to the shown value is highlighted. The result is the index of the entry
    // clicked in this frame, or none.
    if (ImGui::Selectable(label.c_str(), labels[i] == shown)) chosen = i;
    // entry_tooltips may be shorter than labels; entries past its end get no tooltip.
    if (i < entry_tooltips.size()) item_tooltip(entry_tooltips[i]);
    log_item(labels[i]);
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return chosen;
}

bool drag_int(std::string_view name, int& value, int min, int max, float speed, const char* format,
              float width, std::string_view unreadable) {
  return number_value(false, name, value, min, max, speed, format, width, CLAMPED, unreadable);
}

bool drag_double(std::string_view name, double& value, double min, double max, float speed,
                 const char* format, float width, std::string_view unreadable) {
  return number_value(false, name, value, min, max, speed, format, width, CLAMPED, unreadable);
}

bool drag_u64(std::string_view name, std::uint64_t& value, float speed, const char* format, float width,
              std::string_view unreadable) {
  // Every value is reachable, so it is dragged as an integer, never through a float, and not
  // rounded through its printed form.
  ImU64 edited = value;
  // Typed text may be anything from 0 up to the largest 64-bit value.
  const auto read = [format](std::string_view text) -> std::optional<ImU64> {
    return read_typed(text, format, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
  };
  const bool changed =
      clamped_value<ImU64>(false, name, edited, 0, std::numeric_limits<ImU64>::max(), speed, format, width,
                           CLAMPED | ImGuiSliderFlags_NoRoundToFormat, read, unreadable);
  if (changed) value = edited;
  return changed;
}

bool drag_pitch(std::string_view name, std::uint8_t& pitch, float speed, float width,
                std::string_view unreadable) {
  // The note name is the whole format: the toolkit prints it as it is.
  const std::string shown = note_name(pitch);
  int edited = pitch;
  const auto read = [](std::string_view text) { return read_typed_pitch(text); };
  // The pitch is edited as an int in 0..MAX_PITCH and narrowed back only when it changed.
  const bool changed = clamped_value(false, name, edited, 0, MAX_PITCH, speed, shown.c_str(), width, CLAMPED,
                                     read, unreadable);
  if (changed) pitch = static_cast<std::uint8_t>(edited);
  return changed;
}

bool slider_int(std::string_view name, int& value, int min, int max, const char* format, float width,
                std::string_view unreadable) {
  // Sliders take no speed; 0 fills the place.
  return number_value(true, name, value, min, max, 0.0f, format, width, CLAMPED, unreadable);
}

bool labelled_drag_int(WrappingRow& row, std::string_view name, int& value, int min, int max, float speed,
                       const char* format, float width, std::string_view unreadable) {
  // Reserving the label, the spacing and the field together keeps the label on the same row as its
  // field when the row wraps.
  row.place(text_width(name) + ImGui::GetStyle().ItemSpacing.x + width);
  field_label(name);
  ImGui::SameLine();
  return drag_int(name, value, min, max, speed, format, width, unreadable);
}

bool check_box(WrappingRow& row, std::string_view name, bool& value) {
  row.place(check_box_width(name));
  return check_box(name, value);
}

bool check_box(std::string_view name, bool& value) {
  const TerminatedText label(name);
  const bool clicked = ImGui::Checkbox(label.c_str(), &value);
  log_item(name);
  return clicked;
}

}  // namespace sorto::editor
