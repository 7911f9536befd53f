/*
 * Draws the right side panel for a selected motif and applies its actions to the working session.
 * It offers the name field, audition, appending a statement block, lock modes and clearing locks,
 * building a storyboard from a template, and removal. Edits go through the pointer motif_to_edit
 * returns, not through the shown reference. After an action that adds or replaces blocks, the
 * selection moves to a block that exists. Failures land in the editor state's error and leave the
 * selection as it was.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "logic/locks.hpp"
#include "logic/selection.hpp"
#include "panels/motif_panels.hpp"
#include "panels/panels.hpp"
#include "sorto/text.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/text_field.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view LOCKS_HELP =
    "Click notes in the roll to lock them. Locked notes survive into every block.";
constexpr std::string_view REBUILT_STATUS = "Storyboard rebuilt. Undo brings the previous one back.";
constexpr float TEMPLATE_BOX_INSET = 8;  // the box stops short of the panel's edge
constexpr std::array<std::string_view, 3> LOCK_MODES = {"Whole note", "Pitch", "Rhythm"};

void add_to_storyboard(Frame& frame, const Motif& motif) {
  Current& work = frame.work;
  // Clamped to fit the uint8_t bar count: a 300-bar motif gives a 255-bar block.
  const auto bars = static_cast<std::uint8_t>(std::min<std::uint64_t>(motif_bars(work, motif.id), 255));
  // Inserted at index blocks.size(), so the new block goes after every existing block, as a
  // Statement.
  Result<std::uint64_t> added = add_block(work, work.blocks.size(), motif.id, Role::Statement, bars);
  if (!added) {
    frame.state.set_error(added.error());
    return;
  }
  frame.state.selection = BlockSelection{*added};
}

void build_from(Frame& frame, std::uint64_t motif) {
  Current& work = frame.work;
  const Status built = apply_template(work, frame.state.template_choice, motif);
  if (!built.ok()) {
    frame.state.set_error(built.error());
    return;
  }
  // Selects the first block the template produced, or nothing if it produced none.
  frame.state.selection =
      work.blocks.empty() ? Selection{NoSelection{}} : Selection{BlockSelection{work.blocks[0].id}};
  // Set only on success, after the selection has moved.
  frame.state.set_status(REBUILT_STATUS);
}

void draw_locks(Frame& frame, Motif& motif) {
  ImGui::Dummy(ImVec2(0, SECTION_GAP));
  ImGui::Separator();
  heading(frame.fonts, "LOCKS");
  help_text(frame.fonts, LOCKS_HELP);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TIGHT_SPACING, ImGui::GetStyle().ItemSpacing.y));
  for (std::size_t mode = 0; mode < LOCK_MODES.size(); ++mode) {
    if (mode > 0) ImGui::SameLine();
    // The button's index becomes the LockMode, so LOCK_MODES must stay in the enum's order.
    const auto lock_mode = static_cast<LockMode>(mode);
    if (toggle(LOCK_MODES[mode], frame.state.lock_mode == lock_mode)) frame.state.lock_mode = lock_mode;
  }
  ImGui::PopStyleVar();
  // Enabled only while at least one note has a lock.
  if (button("Clear locks", locked_notes(motif.phrase) > 0)) {
    // Clears all three lock flags of every note of this motif.
    for (Note& note : motif.phrase.notes) note.locked = note.pitch_locked = note.rhythm_locked = false;
  }
}

void draw_builder(Frame& frame, const Motif& motif) {
  ImGui::Dummy(ImVec2(0, SECTION_GAP));
  ImGui::Separator();
  heading(frame.fonts, "BUILD A STORYBOARD");
  // The stored template choice indexes TEMPLATE_LABELS directly, so the two must share one order.
  const std::string_view shown = TEMPLATE_LABELS[static_cast<std::size_t>(frame.state.template_choice)];
  if (const auto chosen = choice_box("template", shown, TEMPLATE_LABELS,
                                     ImGui::GetContentRegionAvail().x - TEMPLATE_BOX_INSET)) {
    frame.state.template_choice = static_cast<Template>(*chosen);
  }
  if (button("Build from this motif")) build_from(frame, motif.id);
  help_text(frame.fonts, "Replaces the timeline. Undo brings it back.");
}

}  // namespace

void draw_motif_inspector(Frame& frame, const Motif& shown) {
  Current& work = frame.work;
  Motif* motif = motif_to_edit(work, shown.id);
  // Nothing is drawn when the shown motif has no editable counterpart.
  if (motif == nullptr) return;
  const Fonts& fonts = frame.fonts;
  heading(fonts, "MOTIF");
  // One undo step per typing gesture: the frame coalesces the commits of the keystrokes.
  text_field("motif name", motif->name, MAX_MOTIF_NAME, -FLT_MIN);

  const std::uint64_t bars = motif_bars(work, motif->id);
  help_text(fonts, fill("{} bar{} \u00b7 {} notes \u00b7 {} locked", bars, bars == 1 ? "" : "s",
                        static_cast<std::uint64_t>(motif->phrase.notes.size()),
                        static_cast<std::uint64_t>(locked_notes(motif->phrase))));
  if (button("Audition")) {
    // The request carries the motif's id, which motif_plays in the bin matches against, with its
    // phrase.
    frame.requests.audition = AuditionRequest{AuditionSource{MotifSource{motif->id}, motif->phrase}, true};
  }
  ImGui::SameLine();
  if (button("Add to storyboard")) add_to_storyboard(frame, *motif);
  item_tooltip("Append a statement block of this motif.");

  draw_locks(frame, *motif);
  draw_builder(frame, *motif);

  ImGui::Dummy(ImVec2(0, SECTION_GAP));
  ImGui::Separator();
  const auto uses =
      static_cast<std::uint64_t>(std::count_if(work.blocks.begin(), work.blocks.end(), [&](const Block& b) {
        // Rest blocks that still name this motif do not count as uses.
        return b.role != Role::Rest && b.motif == shown.id;
      }));
  help_text(fonts, fill("Used by {} block{}.", uses, uses == 1 ? "" : "s"));
  if (button("Remove motif")) {
    remove_motif(work, shown.id);
    // Cleared because the selected motif no longer exists.
    frame.state.selection = NoSelection{};
  }
  item_tooltip("Also removes the blocks that develop it.");
}

}  // namespace sorto::editor
