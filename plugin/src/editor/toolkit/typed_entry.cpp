#include "editor/toolkit/typed_entry.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include "editor/toolkit/widget_context.hpp"

namespace sorto::editor {
namespace {

// Room for any number or note name a field reads, with a terminator.
constexpr std::size_t TYPED_BYTES = 64;

// What typing ended with: nothing after Escape or when the text was left as it was.
std::optional<std::string> finished(TypedEntry& entry, bool escaped) {
  entry.id = 0;
  if (escaped || entry.text == entry.initial) return std::nullopt;
  return entry.text;
}

}  // namespace

std::optional<std::string> typed_text(const char* label, float width, bool& typing) {
  typing = false;
  WidgetContext* context = widget_context();
  if (context == nullptr) return std::nullopt;
  TypedEntry& entry = context->typing;
  const ImGuiID id = ImGui::GetID(label);
  const int frame = ImGui::GetFrameCount();
  const bool typed_last_frame = entry.id == id && entry.frame == frame - 1;
  if (!ImGui::TempInputIsActive(id)) {
    // A press on a widget drawn earlier in this frame took the keyboard: typing ended there.
    return typed_last_frame ? finished(entry, false) : std::nullopt;
  }

  typing = true;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return std::nullopt;
  // The drag value's own box, registered under its id, so that the toolkit keeps it active.
  ImGui::SetNextItemWidth(width);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImRect box(min.x, min.y, min.x + ImGui::CalcItemWidth(), min.y + ImGui::GetFrameHeight());
  ImGui::ItemSize(box, ImGui::GetStyle().FramePadding.y);
  if (!ImGui::ItemAdd(box, id, &box, ImGuiItemFlags_Inputable)) return std::nullopt;

  std::array<char, TYPED_BYTES> buffer{};
  if (typed_last_frame) {
    std::copy_n(entry.text.data(), std::min(entry.text.size(), buffer.size() - 1), buffer.data());
  } else {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    entry.initial = state != nullptr ? state->InitialTextA.Data : "";
  }
  ImGui::TempInputText(box, id, label, buffer.data(), static_cast<int>(buffer.size()),
                       ImGuiInputTextFlags_AutoSelectAll);
  entry.text = buffer.data();
  if (ImGui::TempInputIsActive(id)) {
    entry.id = id;
    entry.frame = frame;
    return std::nullopt;
  }
  return finished(entry, ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)));
}

bool typing_started(const char* label) {
  const ImGuiID id = ImGui::GetID(label);
  WidgetContext* context = widget_context();
  if (context == nullptr || !ImGui::TempInputIsActive(id)) return false;
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state == nullptr) return false;
  TypedEntry& entry = context->typing;
  entry.id = id;
  entry.frame = ImGui::GetFrameCount();
  entry.initial = state->InitialTextA.Data;
  entry.text = state->TextAIsValid ? state->TextA.Data : entry.initial;
  return true;
}

void typing_ended(std::optional<std::string_view> unreadable) {
  WidgetContext* context = widget_context();
  if (context == nullptr) return;
  context->outcome.ended = true;
  if (unreadable) context->outcome.unreadable = unreadable;
}

}  // namespace sorto::editor
