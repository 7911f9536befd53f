/*
 * Draws the harmony tab: a summary line with import, progression and clear buttons, a help line,
 * and one card per harmony span. Each card shows where its chord starts and offers choice boxes
 * for the chord's root and quality, which edit that span in place through set_chord_root and
 * set_chord_quality. The cards flow across the panel and wrap to new lines.
 */
#include <imgui.h>

#include <array>
#include <string>

#include "panels/panels.hpp"
#include "sorto/harmony.hpp"
#include "sorto/text.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float CARD_MARGIN = 6;
constexpr float CARD_LINE_GAP = 4;
constexpr float ROOT_WIDTH = 40;
constexpr float QUALITY_WIDTH = 78;

constexpr std::string_view SCALE_ONLY = "Scale only: every block follows the key.";
constexpr std::string_view HARMONY_HELP =
    "Harmony guides pitch choices; audition plays the melody only. Imported voicings keep their pitch "
    "classes.";

std::string harmony_label(const Current& work) {
  // With no spans the session follows the key alone; otherwise the line reads, e.g., "4 chords,
  // repeating every 2 bars."
  if (work.harmony.spans.empty()) return std::string(SCALE_ONLY);
  return fill("{} chords, repeating every {} bars.", static_cast<std::uint64_t>(work.harmony.spans.size()),
              bars_for_ticks(work.settings.meter, work.harmony.length));
}

void draw_actions(Frame& frame) {
  Current& work = frame.work;
  const std::string label = harmony_label(work);
  constexpr std::string_view IMPORT_LABEL = "Import harmony MIDI\u2026";
  WrappingRow row;
  row.place(text_width(label));
  field_label(label);
  log_item(label);
  // The import request's second field is true here, unlike the welcome screen's motif import.
  if (button(row, IMPORT_LABEL)) frame.requests.import = ImportRequest{std::nullopt, true};
  if (button(row, "Progression")) {
    // The whole harmony is replaced by a progression built from the key's root, scale and meter.
    work.harmony = default_progression(work.settings.root, work.settings.scale, work.settings.meter);
  }
  // Clear is disabled when there is nothing to clear, and resets the harmony to its default.
  if (button(row, "Clear", !work.harmony.spans.empty())) work.harmony = Harmony{};
}

// Where a chord starts, as bar and beat of the session's meter, counted from 1.
std::string bar_label(Meter meter, Tick start) {
  const Tick bar = bar_ticks(meter);
  // Both parts are 1-based; with 1920 ticks a bar and 480 a beat, a start of 2400 gives "Bar 2.2".
  return fill("Bar {}.{}", start / bar + 1, start % bar / beat_ticks(meter) + 1);
}

std::string_view quality_label(const HarmonySpan& span) {
  const auto quality = chord_quality_of(span);
  // A span that matches no named quality reads "Custom".
  return quality ? CHORD_QUALITY_LABELS[static_cast<std::size_t>(*quality)] : std::string_view("Custom");
}

void draw_chord_card(Frame& frame, HarmonySpan& span) {
  const Fonts& fonts = frame.fonts;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float heading_height = fonts[TextSize::Heading]->FontSize * ImGui::GetIO().FontGlobalScale;
  // The card's size is the two choice boxes side by side and the heading line above them, with a
  // margin all round.
  const ImVec2 size(ROOT_WIDTH + style.ItemSpacing.x + QUALITY_WIDTH + 2 * CARD_MARGIN,
                    heading_height + CARD_LINE_GAP + ImGui::GetFrameHeight() + 2 * CARD_MARGIN);

  ImGui::BeginGroup();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The background is drawn first and the Dummy reserves its space, so the group's rect covers the
  // whole card; the cursor then moves back inside it.
  ImGui::GetWindowDrawList()->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), CARD,
                                            CARD_ROUNDING);
  ImGui::Dummy(size);

  ImGui::SetCursorScreenPos(ImVec2(origin.x + CARD_MARGIN, origin.y + CARD_MARGIN));
  const std::string position = bar_label(frame.work.settings.meter, span.start);
  text(fonts, TextSize::Heading, TEXT_DIM, position);
  log_item(position);

  ImGui::SetCursorScreenPos(
      ImVec2(origin.x + CARD_MARGIN, origin.y + CARD_MARGIN + heading_height + CARD_LINE_GAP));
  // The root is the bass pitch's class, e.g. bass 62 gives index 2 into KEY_NAMES.
  const std::uint8_t root = span.bass % 12;
  // choice_box returns an index only when a new entry is picked.
  if (const auto chosen = choice_box("chord-root", KEY_NAMES[root], KEY_NAMES, ROOT_WIDTH)) {
    set_chord_root(span, static_cast<std::uint8_t>(*chosen));
  }
  ImGui::SameLine();
  if (const auto chosen =
          choice_box("chord-quality", quality_label(span), CHORD_QUALITY_LABELS, QUALITY_WIDTH)) {
    set_chord_quality(span, static_cast<ChordQuality>(*chosen));
  }
  ImGui::EndGroup();
}

// The cards flow left to right and wrap at the panel's edge.
void draw_chord_cards(Frame& frame) {
  std::vector<HarmonySpan>& spans = frame.work.harmony.spans;
  const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) {
      // The card just drawn predicts the next card's width; cards are drawn the same size, so the
      // next card shares its line only if it would end inside the edge.
      const float card_width = ImGui::GetItemRectSize().x;
      const float next_right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + card_width;
      if (next_right <= right_edge) ImGui::SameLine();
    }
    // The index ID keeps each card's two choice boxes apart, since all cards use the same labels.
    ImGui::PushID(static_cast<int>(i));
    draw_chord_card(frame, spans[i]);
    ImGui::PopID();
  }
}

}  // namespace

void draw_harmony_tab(Frame& frame) {
  draw_actions(frame);
  help_text(frame.fonts, HARMONY_HELP);
  draw_chord_cards(frame);
}

}  // namespace sorto::editor
