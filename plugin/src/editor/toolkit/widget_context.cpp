/*
 * Reaches the editor's widget context through the pointer stored in ImGui's IO user data.
 */
#include "editor/toolkit/widget_context.hpp"

#include <imgui.h>

#include <utility>

namespace sorto::editor {

WidgetContext* widget_context() { return static_cast<WidgetContext*>(ImGui::GetIO().UserData); }

TypingOutcome take_typing_outcome() {
  WidgetContext* context = widget_context();
  // The outcome is taken once, because the stored one is reset as it is read; with no context, an
  // empty one comes back.
  return context != nullptr ? std::exchange(context->outcome, {}) : TypingOutcome{};
}

}  // namespace sorto::editor
