#include <imgui.h>

#include <algorithm>
#include <string>

#include "logic/locks.hpp"
#include "logic/selection.hpp"
#include "panels/drag_out.hpp"
#include "panels/motif_panels.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/roll.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view ROLL_HINT = "Click notes to lock them.";
constexpr float NOTE_REACH = 2;  // a click this far beside a note still hits it

// "MOTIF · NAME" and the hint, in what the drag handle at the right end leaves: a long name ends
// in "…", and the hint gives way where even a short start of the name would not fit beside it.
void draw_roll_heading(Frame& frame, const Motif& motif) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float handle_left = ImGui::GetWindowContentRegionMax().x - drag_handle_width();
  ImGui::PushFont(frame.fonts[TextSize::Help]);
  const float hint_width = text_width(ROLL_HINT);
  ImGui::PopFont();
  const float start = ImGui::GetCursorPosX();
  const float with_hint = handle_left - spacing - hint_width - spacing - start;
  const float shortest =
      spaced_text_width(frame.fonts, TextSize::Heading, "MOTIF \u00b7 MOTIF\u2026", HEADING_SPACING);
  const bool hint = with_hint >= shortest;
  // The heading style writes the name in upper case.
  heading(frame.fonts, "MOTIF \u00b7 " + motif.name, hint ? with_hint : handle_left - spacing - start);
  if (hint) {
    ImGui::SameLine();
    text(frame.fonts, TextSize::Help, TEXT_DIM, ROLL_HINT);
    log_item(ROLL_HINT);
  }
  ImGui::SameLine(std::max(handle_left, ImGui::GetCursorPosX()));
}

}  // namespace

void draw_motif_roll(Frame& frame, const Motif& shown) {
  Motif* motif = motif_to_edit(frame.work, shown.id);
  if (motif == nullptr) return;
  draw_roll_heading(frame, *motif);
  drag_handle(true);
  if (drag_started(frame)) offer_drag(frame, motif_drag_stem(motif->name), motif->phrase);
  item_tooltip("Drag this motif into the playlist as a MIDI clip.");

  const ImVec2 size = ImGui::GetContentRegionAvail();
  if (size.x < 1 || size.y < 1) return;
  const Meter meter = frame.work.settings.meter;
  const auto length = static_cast<Tick>(std::min<std::uint64_t>(
      std::uint64_t{bar_ticks(meter)} * bars_for_ticks(meter, motif->phrase.length), UINT32_MAX));
  RollView view = roll_view(motif->phrase.notes, length, meter, LARGE_ROLL_MIN_SPAN);
  view.detailed = true;
  const RollArea roll = roll_area("motif roll", view, size.x, size.y, frame.fonts);
  const RollHits& hits = roll.hits;
  for (const Box& note : hits.notes) log_box("motif note", note);
  if (!roll.area.clicked) return;
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  for (std::size_t i = 0; i < hits.notes.size(); ++i) {
    const Box& note = hits.notes[i];
    const Box grown{note.left - NOTE_REACH, note.top - NOTE_REACH, note.right + NOTE_REACH,
                    note.bottom + NOTE_REACH};
    if (grown.contains(pointer.x, pointer.y)) toggle_lock(motif->phrase.notes[i], frame.state.lock_mode);
  }
}

}  // namespace sorto::editor
