/*
 * Draws the motif inspector and the motif's piano roll. Both look the motif up by id in the
 * frame's working session and edit that copy, returning quietly when the id is gone. The inspector
 * shows name, counts, locks, a storyboard builder and removal; audition goes out as a request on
 * the frame, while adding blocks, building and removing edit the working session at once,
 * reporting failures and status through the editor state. The roll shows the phrase over whole
 * bars and toggles a lock, in the current lock mode, on each note clicked.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/drag_out.hpp"
#include "editor/item_log.hpp"
#include "editor/motif_panels.hpp"
#include "editor/panels.hpp"
#include "editor/roll.hpp"
#include "editor/setting_widgets.hpp"
#include "editor/text_field.hpp"
#include "editor/widgets.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view LOCKS_HELP =
    "Click notes in the roll to lock them. Locked notes survive into every block.";
constexpr std::string_view REBUILT_STATUS = "Storyboard rebuilt. Undo brings the previous one back.";
constexpr float TEMPLATE_BOX_INSET = 8;  // the box stops short of the panel's edge
constexpr std::string_view ROLL_HINT = "Click notes to lock them.";
// In LockMode order.
constexpr std::array<std::string_view, 3> LOCK_MODES = {"Whole note", "Pitch", "Rhythm"};

// Linear search by id; null when no motif has it.
Motif* find_in(Current& work, std::uint64_t id) {
  const auto found = std::find_if(work.motifs.begin(), work.motifs.end(),
                                  [id](const Motif& motif) { return motif.id == id; });
  return found == work.motifs.end() ? nullptr : &*found;
}

void add_to_storyboard(Frame& frame, const Motif& motif) {
  Current& work = frame.work;
  // Capped at 255 so the bar count fits the block's 8-bit length.
  const auto bars = static_cast<std::uint8_t>(std::min<std::uint64_t>(motif_bars(work, motif.id), 255));
  // Inserting at blocks.size() appends at the end of the timeline.
  Result<std::uint64_t> added = add_block(work, work.blocks.size(), motif.id, Role::Statement, bars);
  if (!added) {
    frame.state.set_error(added.error());
    return;
  }
  frame.state.selection = BlockSelection{*added};
}

void build_from(Frame& frame, std::uint64_t motif) {
  Current& work = frame.work;
  // On failure the selection is left as it was and only the error is shown.
  const Status built = apply_template(work, frame.state.template_choice, motif);
  if (!built.ok()) {
    frame.state.set_error(built.error());
    return;
  }
  // The rebuilt timeline's first block is selected, or nothing when the template produced none.
  frame.state.selection =
      work.blocks.empty() ? Selection{NoSelection{}} : Selection{BlockSelection{work.blocks[0].id}};
  frame.state.set_status(REBUILT_STATUS);
}

void draw_locks(Frame& frame, Motif& motif) {
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();
  heading(frame.fonts, "LOCKS");
  help_text(frame.fonts, LOCKS_HELP);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
  for (std::size_t mode = 0; mode < LOCK_MODES.size(); ++mode) {
    if (mode > 0) ImGui::SameLine();
    // The loop index is cast straight to LockMode, so LOCK_MODES must keep the enum's order.
    const auto lock_mode = static_cast<LockMode>(mode);
    if (toggle(LOCK_MODES[mode], frame.state.lock_mode == lock_mode)) frame.state.lock_mode = lock_mode;
  }
  ImGui::PopStyleVar();
  // Disabled when nothing is locked; clearing drops all three lock kinds at once.
  if (button("Clear locks", locked_notes(motif.phrase) > 0)) {
    for (Note& note : motif.phrase.notes) note.locked = note.pitch_locked = note.rhythm_locked = false;
  }
}

void draw_builder(Frame& frame, const Motif& motif) {
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();
  heading(frame.fonts, "BUILD A STORYBOARD");
  const std::string_view shown = TEMPLATE_LABELS[static_cast<std::size_t>(frame.state.template_choice)];
  if (const auto chosen = choice_box("template", shown, TEMPLATE_LABELS,
                                     ImGui::GetContentRegionAvail().x - TEMPLATE_BOX_INSET)) {
    frame.state.template_choice = static_cast<Template>(*chosen);
  }
  if (button("Build from this motif")) build_from(frame, motif.id);
  help_text(frame.fonts, "Replaces the timeline. Undo brings it back.");
}

// "MOTIF · NAME" and the hint, in what the drag handle at the right end leaves: a long name ends
// in "…", and the hint gives way where even a short start of the name would not fit beside it.
void draw_roll_heading(Frame& frame, const Motif& motif) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float handle_left = ImGui::GetWindowContentRegionMax().x - drag_handle_width();
  ImGui::PushFont(frame.fonts[TextSize::Help]);
  const float hint_width = text_width(ROLL_HINT);
  ImGui::PopFont();
  const float start = ImGui::GetCursorPosX();
  // Room left for the name when the hint and two spacings sit between it and the handle.
  const float with_hint = handle_left - spacing - hint_width - spacing - start;
  // The heading with a one-word name cut to "…", the least worth showing beside the hint.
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
  // Puts the drag handle at its place on the same line, or right after the heading if that ran
  // past it.
  ImGui::SameLine(std::max(handle_left, ImGui::GetCursorPosX()));
}

}  // namespace

// A note counts once whatever mix of its three lock flags is set.
std::size_t locked_notes(const Phrase& phrase) {
  return static_cast<std::size_t>(
      std::count_if(phrase.notes.begin(), phrase.notes.end(),
                    [](const Note& note) { return note.locked || note.pitch_locked || note.rhythm_locked; }));
}

// Flips only the flag of the given mode; the other two are left as they are.
void toggle_lock(Note& note, LockMode lock_mode) {
  switch (lock_mode) {
    case LockMode::WholeNote:
      note.locked = !note.locked;
      break;
    case LockMode::Pitch:
      note.pitch_locked = !note.pitch_locked;
      break;
    case LockMode::Rhythm:
      note.rhythm_locked = !note.rhythm_locked;
      break;
  }
}

void draw_motif_inspector(Frame& frame, const Motif& shown) {
  Current& work = frame.work;
  // The editable motif comes from the working session, not from `shown`, which is read-only.
  Motif* motif = find_in(work, shown.id);
  if (motif == nullptr) return;
  const Fonts& fonts = frame.fonts;
  heading(fonts, "MOTIF");
  // One undo step per typing gesture: the frame coalesces the commits of the keystrokes.
  text_field("motif name", motif->name, MAX_MOTIF_NAME, -FLT_MIN);

  const std::uint64_t bars = motif_bars(work, motif->id);
  // Pluralises only "bar"; "notes" is always plural.
  help_text(fonts, fill("{} bar{} \u00b7 {} notes \u00b7 {} locked", bars, bars == 1 ? "" : "s",
                        static_cast<std::uint64_t>(motif->phrase.notes.size()),
                        static_cast<std::uint64_t>(locked_notes(motif->phrase))));
  if (button("Audition")) {
    frame.requests.audition = AuditionRequest{AuditionSource{MotifSource{motif->id}, motif->phrase}, true};
  }
  ImGui::SameLine();
  if (button("Add to storyboard")) add_to_storyboard(frame, *motif);
  item_tooltip("Append a statement block of this motif.");

  draw_locks(frame, *motif);
  draw_builder(frame, *motif);

  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();
  const auto uses =
      static_cast<std::uint64_t>(std::count_if(work.blocks.begin(), work.blocks.end(), [&](const Block& b) {
        // Rest blocks are not counted as uses even if their motif id matches.
        return b.role != Role::Rest && b.motif == shown.id;
      }));
  help_text(fonts, fill("Used by {} block{}.", uses, uses == 1 ? "" : "s"));
  if (button("Remove motif")) {
    // The selection is cleared since it may point at the motif or blocks just removed.
    remove_motif(work, shown.id);
    frame.state.selection = NoSelection{};
  }
  item_tooltip("Also removes the blocks that develop it.");
}

void draw_motif_roll(Frame& frame, const Motif& shown) {
  Motif* motif = find_in(frame.work, shown.id);
  if (motif == nullptr) return;
  draw_roll_heading(frame, *motif);
  // Always enabled here, unlike the storyboard's handle, which needs blocks.
  drag_handle(true);
  if (drag_started(frame)) offer_drag(frame, motif_drag_stem(motif->name), motif->phrase);
  item_tooltip("Drag this motif into the playlist as a MIDI clip.");

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::GetContentRegionAvail();
  // Nothing is drawn or clickable when the region has no room left.
  if (size.x < 1 || size.y < 1) return;
  // An invisible button over the whole roll takes the click, read right after it.
  ImGui::InvisibleButton("motif roll", size);
  log_item("motif roll");
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);

  const Meter meter = frame.work.settings.meter;
  RollView view;
  view.notes = motif->phrase.notes;
  // The view spans whole bars covering the phrase, so a phrase 1.5 bars long is shown over 2,
  // capped at UINT32_MAX ticks.
  view.length = static_cast<Tick>(std::min<std::uint64_t>(
      std::uint64_t{bar_ticks(meter)} * bars_for_ticks(meter, motif->phrase.length), UINT32_MAX));
  view.meter = meter;
  const PitchRange range = pad_range(view.notes, LARGE_ROLL_MIN_SPAN);
  view.low = range.low;
  view.high = range.high;
  view.detailed = true;
  const RollHits hits =
      draw_roll(view, {origin.x, origin.y, origin.x + size.x, origin.y + size.y}, frame.fonts);
  for (const Box& note : hits.notes) log_box("motif note", note);
  if (!clicked) return;
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  // Hit box i is paired with phrase note i; each box is grown 2 pixels per side, and every note
  // whose box holds the pointer toggles.
  for (std::size_t i = 0; i < hits.notes.size(); ++i) {
    const Box& note = hits.notes[i];
    const Box grown{note.left - 2, note.top - 2, note.right + 2, note.bottom + 2};
    if (grown.contains(pointer.x, pointer.y)) toggle_lock(motif->phrase.notes[i], frame.state.lock_mode);
  }
}

}  // namespace sorto::editor
