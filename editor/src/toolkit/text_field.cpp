/*
 * Lets the toolkit edit a std::string through a fixed character buffer, then writes the result
 * back. text_field caps the text at a count of scalars. It does this with an edit callback that
 * trims every keystroke or paste, and it reports a change only when the stored text really
 * differs. path_field copies at most 4095 bytes and stores whatever the buffer holds after an
 * edit. Both fields draw on the canvas colour, outline themselves, log under their label or hint,
 * and show the whole value as a tooltip when it is too long to show.
 */
#include "toolkit/text_field.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "sorto/performance.hpp"
#include "sorto/story.hpp"
#include "sorto/text.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

// Room for the longest name the editor edits, in scalars of up to 4 bytes, and a terminator.
constexpr std::size_t FIELD_BYTES = std::max(MAX_MOTIF_NAME, MAX_VOICE_NAME) * 4 + 1;

// Cuts the field's text after its limit on every edit, so the field never shows more than
// what is stored.
int limit_scalars(ImGuiInputTextCallbackData* data) {
  // UserData is the address of text_field's max_scalars, so the pointer is valid only while that
  // InputText call runs.
  const auto limit = *static_cast<const std::size_t*>(data->UserData);
  const std::string_view typed(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  const std::size_t kept = first_scalars(typed, limit).size();
  // Any bytes past the prefix that first_scalars keeps are deleted in place. With a limit of 3 and
  // typed "abcd", kept is 3 and one byte is removed, leaving "abc".
  if (kept < typed.size()) data->DeleteChars(static_cast<int>(kept), static_cast<int>(typed.size() - kept));
  return 0;
}

}  // namespace

bool text_field(std::string_view label, std::string& value, std::size_t max_scalars, float width) {
  // The buffer is zero-filled, and at most size minus 1 bytes are copied into it, so the text
  // stays terminated without an explicit terminator write.
  std::array<char, FIELD_BYTES> buffer{};
  const std::string_view shown = first_scalars(value, max_scalars);
  const std::size_t length = std::min(shown.size(), buffer.size() - 1);
  std::copy_n(shown.data(), length, buffer.data());

  const TerminatedText id(label);
  // The label becomes the id scope, so the invisible "##text" id is unique for each label.
  ImGui::PushID(id.c_str());
  ImGui::SetNextItemWidth(width);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, CANVAS);
  const bool changed = ImGui::InputText("##text", buffer.data(), buffer.size(),
                                        ImGuiInputTextFlags_CallbackEdit, limit_scalars, &max_scalars);
  ImGui::PopStyleColor();
  outline_last_item();
  log_item(label);
  cut_field_tooltip(value);
  ImGui::PopID();
  if (!changed) return false;
  // The buffer is cut again to the limit. A field edited back to its old text returns false, so
  // nothing counts as a change.
  const std::string edited(first_scalars(buffer.data(), max_scalars));
  if (edited == value) return false;
  value = edited;
  return true;
}

void path_field(std::string_view hint, std::string& path) {
  char buffer[4096];
  // A path longer than 4095 bytes is shown cut, and an edit stores only the cut text.
  const std::size_t length = std::min(path.size(), sizeof buffer - 1);
  std::copy_n(path.data(), length, buffer);
  buffer[length] = '\0';
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, CANVAS);
  // The "##" prefix hides the visible label, so the field's id comes from the hint alone.
  const std::string id = "##" + std::string(hint);
  const TerminatedText shown_hint(hint);
  if (ImGui::InputTextWithHint(id.c_str(), shown_hint.c_str(), buffer, sizeof buffer)) path = buffer;
  ImGui::PopStyleColor();
  outline_last_item();
  log_item(hint);
  cut_field_tooltip(path);
}

}  // namespace sorto::editor
