/*
 * Panels register drop zones while they draw, and the zones collect in the shared widget context's
 * FileDrop. While a file is dragged over the window, each zone under the pointer is tinted and
 * outlined. take_drop later matches the pending drop's position against the collected zones.
 * Without a widget context, registering, highlighting and taking all do nothing.
 */
#include "toolkit/drop_zone.hpp"

#include <imgui.h>

#include <utility>

#include "toolkit/style.hpp"
#include "toolkit/widget_context.hpp"

namespace sorto::editor {
namespace {

constexpr float DROP_TINT = 0.14f;  // the accent's opacity over a zone that would take the file

}  // namespace

std::optional<DropKind> FileDrop::kind_at(float x, float y) const {
  // Searching from the back lets the zone registered last win where zones overlap, the one drawn
  // on top.
  for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone)
    if (zone->box.contains(x, y)) return zone->kind;
  return std::nullopt;
}

void drop_zone(const Box& box, DropKind kind) {
  WidgetContext* context = widget_context();
  if (context == nullptr) return;
  context->file_drop.zones.push_back({box, kind});
  const auto& over = context->file_drop.over;
  if (!over || !box.contains(over->first, over->second)) return;
  // Over everything else in the window, so that no panel hides it.
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), with_alpha(ACCENT, DROP_TINT),
                      CARD_ROUNDING);
  draw->AddRect(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), ACCENT, CARD_ROUNDING, 0,
                BOLD_LINE);
}

std::optional<ZoneDrop> take_drop() {
  WidgetContext* context = widget_context();
  if (context == nullptr || !context->file_drop.dropped) return std::nullopt;
  // The pending drop is cleared before the zone lookup, so each drop is served once, even when it
  // lands outside every zone and is discarded.
  DroppedFile dropped = *std::exchange(context->file_drop.dropped, std::nullopt);
  const std::optional<DropKind> kind = context->file_drop.kind_at(dropped.x, dropped.y);
  if (!kind) return std::nullopt;
  return ZoneDrop{std::move(dropped.path), *kind};
}

void drop_zone_of_last_item(DropKind kind, float margin) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  // A margin of 4 on an item spanning (10, 20) to (110, 60) gives the zone (6, 16) to (114, 64).
  drop_zone({min.x - margin, min.y - margin, max.x + margin, max.y + margin}, kind);
}

}  // namespace sorto::editor
