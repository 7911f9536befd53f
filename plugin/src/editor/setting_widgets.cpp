#include "editor/setting_widgets.hpp"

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

#include "editor/item_log.hpp"
#include "editor/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr ImGuiSliderFlags CLAMPED = ImGuiSliderFlags_AlwaysClamp;

// Boxes too narrow for an arrow show their value alone.
constexpr float ARROW_MIN_WIDTH = 70;

std::string hidden_id(std::string_view name) { return "##" + std::string(name); }

template <class T>
constexpr ImGuiDataType data_type() {
  if constexpr (std::is_same_v<T, int>) return ImGuiDataType_S32;
  if constexpr (std::is_same_v<T, double>) return ImGuiDataType_Double;
  if constexpr (std::is_same_v<T, ImU64>) return ImGuiDataType_U64;
}

// After Control+click the toolkit applies every keystroke of the typed value. The session takes
// it only when typing ends (Enter or a click elsewhere; Escape drops it), so the "1" on the way
// to "100" is never committed. Meanwhile the value waits in the window's storage.
template <class T>
bool settle_typed_value(bool changed, T& edited) {
  static_assert(sizeof(T) <= sizeof(void*));
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetItemID();
  const ImGuiID waiting = ImHashStr("typed value waits", 0, id);
  if (ImGui::TempInputIsActive(id)) {
    if (changed) {
      void* bits = nullptr;
      std::memcpy(&bits, &edited, sizeof(T));
      storage.SetVoidPtr(id, bits);
      storage.SetBool(waiting, true);
    }
    return false;
  }
  if (!storage.GetBool(waiting)) return changed;
  storage.SetBool(waiting, false);
  if (!ImGui::IsItemDeactivatedAfterEdit() || changed) return changed;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) return false;
  void* bits = storage.GetVoidPtr(id);
  std::memcpy(&edited, &bits, sizeof(T));
  return true;
}

template <class T>
void log_value(std::string_view name, const char* format, T value) {
  std::array<char, 64> shown{};
  ImFormatString(shown.data(), shown.size(), format, value);
  log_shown(name, shown.data());
}

// A drag value, or a slider, over [min, max] whose stored value never leaves the range.
template <class T>
bool clamped_value(bool slider, std::string_view name, T& value, T min, T max, float speed,
                   const char* format, float width, ImGuiSliderFlags flags) {
  const std::string id = hidden_id(name);
  T edited = value;
  ImGui::SetNextItemWidth(width);
  bool changed =
      slider ? ImGui::SliderScalar(id.c_str(), data_type<T>(), &edited, &min, &max, format, flags)
             : ImGui::DragScalar(id.c_str(), data_type<T>(), &edited, speed, &min, &max, format, flags);
  outline_last_item();
  log_item(name);
  log_value(name, format, value);
  changed = settle_typed_value(changed, edited);
  if (changed) value = std::clamp(edited, min, max);
  return changed;
}

}  // namespace

void log_shown(std::string_view name, std::string_view shown) {
  log_item(std::string(name) + ": " + std::string(shown));
}

std::optional<std::size_t> choice_box(std::string_view name, std::string_view shown,
                                      std::span<const std::string_view> labels, float width,
                                      std::string_view tooltip) {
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
      item_tooltip(tooltip.empty() ? std::string(shown) : std::string(shown) + "\n" + std::string(tooltip));
    } else if (!tooltip.empty()) {
      item_tooltip(tooltip);
    }
    return std::nullopt;
  }
  close_on_escape();
  // Open, the last item is the list's window: the box keeps its plain outline meanwhile.
  std::optional<std::size_t> chosen;
  const LogScope scope(name);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const TerminatedText label(labels[i]);
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(label.c_str(), labels[i] == shown)) chosen = i;
    log_item(labels[i]);
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return chosen;
}

bool drag_int(std::string_view name, int& value, int min, int max, float speed, const char* format,
              float width) {
  return clamped_value(false, name, value, min, max, speed, format, width, CLAMPED);
}

bool drag_double(std::string_view name, double& value, double min, double max, float speed,
                 const char* format, float width) {
  return clamped_value(false, name, value, min, max, speed, format, width, CLAMPED);
}

bool drag_u64(std::string_view name, std::uint64_t& value, float speed, const char* format, float width) {
  // Every value is reachable, so it is dragged as an integer, never through a float, and not
  // rounded through its printed form.
  ImU64 edited = value;
  const bool changed = clamped_value<ImU64>(false, name, edited, 0, std::numeric_limits<ImU64>::max(), speed,
                                            format, width, CLAMPED | ImGuiSliderFlags_NoRoundToFormat);
  if (changed) value = edited;
  return changed;
}

bool slider_int(std::string_view name, int& value, int min, int max, const char* format, float width) {
  return clamped_value(true, name, value, min, max, 0.0f, format, width, CLAMPED);
}

bool check_box(std::string_view name, bool& value) {
  const TerminatedText label(name);
  const bool clicked = ImGui::Checkbox(label.c_str(), &value);
  log_item(name);
  return clicked;
}

}  // namespace sorto::editor
