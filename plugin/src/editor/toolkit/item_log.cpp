/*
 * Records each drawn item's label, screen rectangle, enabled state and enclosing panel into the
 * widget context's item log. Every entry point does nothing when there is no widget context. While
 * a LogScope lives, the items logged are inside its named scope.
 */
#include "editor/toolkit/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/toolkit/widget_context.hpp"

namespace sorto::editor {

std::optional<ItemLog::Item> ItemLog::find(std::string_view label, std::size_t n) const {
  for (const Item& item : items_) {
    // Since && short-circuits, n counts down only on matching labels, so n = 1 returns the second
    // item with this label.
    if (item.label == label && n-- == 0) return item;
  }
  return std::nullopt;
}

namespace {

ItemLog::Panel current_panel() {
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const ImRect& inside = window.InnerRect;
  // The panel is the window's inner rectangle, its vertical scroll and its id.
  return {{inside.Min.x, inside.Min.y, inside.Max.x, inside.Max.y}, window.ScrollbarY, window.ID};
}

}  // namespace

LogScope::LogScope(std::string_view scope) {
  if (WidgetContext* context = widget_context()) context->items.enter(scope);
}

LogScope::~LogScope() {
  if (WidgetContext* context = widget_context()) context->items.leave();
}

void log_box(std::string_view label, const Box& box) {
  if (WidgetContext* context = widget_context()) context->items.add(label, box, true, current_panel());
}

void log_item(std::string_view label, bool enabled) {
  WidgetContext* context = widget_context();
  if (context == nullptr) return;
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  // An item counts as enabled only when the caller says so and the toolkit doesn't mark it
  // disabled, as it does inside BeginDisabled.
  context->items.add(label, {min.x, min.y, max.x, max.y},
                     enabled && !(ImGui::GetItemFlags() & ImGuiItemFlags_Disabled), current_panel());
}

}  // namespace sorto::editor
