/*
 * Draws the inspector for one storyboard block: role buttons, a table of motif, length and join,
 * actions that take, keep, move, duplicate or remove the block, and its options with previews.
 * Every edit goes to frame.work, while auditions and drags are raised as requests for the frame to
 * serve. Since the actions can reorder or remove blocks, the caller skips the options for that
 * frame once the index may no longer name the block.
 */
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panels/drag_out.hpp"
#include "panels/panels.hpp"
#include "sorto/text.hpp"
#include "sorto/variation.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/roll.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

// Shown when a block has no options at all.
constexpr std::string_view NO_OPTION_FITS =
    "No option fits these settings. Try a wider register or fewer locks.";
constexpr float PREVIEW_HEIGHT = 40;
constexpr float JOIN_COMBO_WIDTH = 170;

void draw_role_buttons(Frame& frame, std::size_t index) {
  const Role role = frame.work.blocks[index].role;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TIGHT_SPACING, ImGui::GetStyle().ItemSpacing.y));
  WrappingRow row;
  // One label per role in ROLE_NAMES order, so r casts to the Role of the same value; only the
  // current role is drawn in its color.
  for (std::size_t r = 0; r < ROLE_NAMES.size(); ++r) {
    row.place(text_width(ROLE_NAMES[r]));
    const bool current = static_cast<std::size_t>(role) == r;
    ImGui::PushID(static_cast<int>(r));
    // Only a different role calls set_role; clicking the current one leaves the block untouched.
    if (selectable_label(ROLE_NAMES[r], current, current ? ROLE_COLORS[r] : TEXT_BRIGHT) && !current) {
      set_role(frame.work, index, static_cast<Role>(r));
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void draw_fields(Frame& frame, std::size_t index) {
  Current& work = frame.work;
  Block& block = work.blocks[index];
  const bool has_next = index + 1 < work.blocks.size();
  // When the table is not shown, no fields are drawn and EndTable is skipped.
  if (!ImGui::BeginTable("block fields", 2, ImGuiTableFlags_SizingFixedFit)) return;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  field_label("Motif");
  ImGui::TableNextColumn();
  // Null when the block names no motif present; the box then shows "None".
  const Motif* motif = find_motif(work, block.motif);
  std::vector<std::string_view> names;
  for (const Motif& candidate : work.motifs) names.push_back(candidate.name);
  ImGui::BeginDisabled(block.role == Role::Rest);
  if (const auto chosen = choice_box("Motif", motif != nullptr ? std::string_view(motif->name) : "None",
                                     names, ImGui::GetContentRegionAvail().x)) {
    // names was built in motifs order, so the chosen index maps to the same motif.
    block.motif = work.motifs[*chosen].id;
  }
  ImGui::EndDisabled();

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  field_label("Length");
  ImGui::TableNextColumn();
  // Bars held by the other blocks; the slider's top is what the story still has room for, capped
  // by MAX_BLOCK_BARS and never below 1. E.g. were the story limit 64 with 60 bars elsewhere, the
  // top would be 4.
  const std::uint64_t others = total_bars(work) - block.bars;
  const int max_bars = static_cast<int>(std::max<std::uint64_t>(
      std::min<std::uint64_t>(MAX_BLOCK_BARS, MAX_STORY_BARS > others ? MAX_STORY_BARS - others : 0), 1));
  int bars = block.bars;
  if (slider_int("Length", bars, 1, max_bars, "%d bars", -FLT_MIN, messages::BLOCK_BARS)) {
    block.bars = static_cast<std::uint8_t>(bars);
  }

  // Only a block with a successor has a join to choose.
  if (has_next) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label("Into next");
    ImGui::TableNextColumn();
    if (const auto chosen = choice_box("Into next", JOIN_NAMES[static_cast<std::size_t>(block.join)],
                                       JOIN_NAMES, JOIN_COMBO_WIDTH, {}, JOIN_DESCRIPTIONS)) {
      block.join = static_cast<Join>(*chosen);
    }
  }
  ImGui::EndTable();
}

// True when the storyboard's order changed, so `index` no longer names the block.
bool draw_block_actions(Frame& frame, std::size_t index) {
  Current& work = frame.work;
  Block& block = work.blocks[index];
  const std::size_t count = work.blocks.size();
  if (button("Another take", block.role != Role::Rest, ACCENT)) {
    const Status taken = another_distinct_take(work, index);
    // A failed take leaves the block as it was and shows why.
    if (!taken.ok()) frame.state.set_error(taken.error());
  }
  item_tooltip("Three new options for this block only.");
  ImGui::SameLine();
  if (toggle(block.kept ? "Kept" : "Keep", block.kept)) block.kept = !block.kept;
  item_tooltip("A kept block stays as it is when you change key, reach or other blocks.");

  bool reordered = false;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TIGHT_SPACING, ImGui::GetStyle().ItemSpacing.y));
  WrappingRow row;
  // Disabled at the ends: the first block cannot move earlier nor the last later.
  if (button(row, "Earlier", index > 0)) {
    move_block(work, index, index - 1);
    reordered = true;
  }
  if (button(row, "Later", index + 1 < count)) {
    move_block(work, index, index + 1);
    reordered = true;
  }
  if (button(row, "Duplicate")) {
    const Status duplicated = duplicate_block(work, index);
    if (!duplicated.ok()) frame.state.set_error(duplicated.error());
    // Only a successful duplicate changes the order.
    reordered = duplicated.ok();
  }
  if (button(row, "Remove")) {
    remove_block(work, index);
    if (work.blocks.empty()) {
      frame.state.selection = NoSelection{};
    } else {
      // Selects the block that took the removed one's place, or the new last block. E.g. removing
      // index 2 of 3 selects the block now at index 1.
      frame.state.selection = BlockSelection{work.blocks[std::min(index, work.blocks.size() - 1)].id};
    }
    // Counts as reordered so the caller stops using index.
    reordered = true;
  }
  ImGui::PopStyleVar();
  return reordered;
}

bool option_plays(const Frame& frame, std::uint64_t block, std::size_t option) {
  // True only while the transport plays and the current audition is this block's option number
  // `option`.
  if (!frame.playing || !frame.auditions.current) return false;
  const auto* source = std::get_if<OptionSource>(&frame.auditions.current->what);
  return source != nullptr && source->block == block && source->option == option;
}

void draw_options(Frame& frame, std::size_t index) {
  Block& block = frame.work.blocks[index];
  ImGui::Dummy(ImVec2(0, SECTION_GAP));
  ImGui::Separator();
  heading(frame.fonts, "OPTIONS");
  if (block.options.empty()) {
    help_text(frame.fonts, NO_OPTION_FITS);
    return;
  }
  for (std::size_t i = 0; i < block.options.size(); ++i) {
    const Candidate& option = block.options[i];
    // choice holds the index of the chosen option.
    const bool chosen = block.choice == i;
    ImGui::PushID(static_cast<int>(i));
    if (selectable_label(STRATEGY_LABELS[static_cast<std::size_t>(option.strategy)], chosen, TEXT_BRIGHT)) {
      block.choice = i;
    }
    const float audition_width = button_width("Audition");
    // Pushes Audition to the row's right edge, or just after the label when the row is too narrow.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - audition_width, ImGui::GetCursorPosX()));
    if (button("Audition")) {
      // The true asks for playback to begin at a bar line.
      frame.requests.audition =
          AuditionRequest{AuditionSource{OptionSource{block.id, i}, option.phrase}, true};
    }
    help_text(frame.fonts, option.explanation, TextSize::Explain);

    RollView view =
        roll_view(option.phrase.notes, option.phrase.length, frame.work.settings.meter, PREVIEW_MIN_SPAN);
    // Only the option that sounds gets a playhead.
    if (option_plays(frame, block.id, i)) view.playhead = frame.playhead;
    const RollArea preview =
        roll_area("preview", view, ImGui::GetContentRegionAvail().x, PREVIEW_HEIGHT, frame.fonts);
    // A press on the preview also chooses the option.
    if (preview.area.pressed) block.choice = i;
    // The option number in the dragged file's name counts from 1.
    if (drag_started(frame)) offer_drag(frame, option_drag_stem(block.role, i + 1), option.phrase);
    // Reports this preview's playhead speed so the frame keeps the fastest one drawn.
    frame.drew_playhead(preview.hits.playhead_ticks_per_pixel);
    const Box& box = preview.area.box;
    draw_grip(box.right - GRIP_INSET, box.top + GRIP_INSET, preview.area.hovered);
    // The chosen option is framed in the accent color.
    if (chosen) {
      ImGui::GetWindowDrawList()->AddRect(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), ACCENT,
                                          ROUNDING, 0, BOLD_LINE);
    }
    ImGui::Dummy(ImVec2(0, GROUP_GAP));
    ImGui::PopID();
  }
}

}  // namespace

void draw_block_inspector(Frame& frame, std::size_t index) {
  const Fonts& fonts = frame.fonts;
  const Block& block = frame.work.blocks[index];
  const auto role = static_cast<std::size_t>(block.role);
  // Counted from 1 for display: index 0 of 4 reads "BLOCK 1 OF 4".
  heading(fonts, fill("BLOCK {} OF {}", static_cast<std::uint64_t>(index + 1),
                      static_cast<std::uint64_t>(frame.work.blocks.size())));
  right_aligned_text(fonts, TextSize::Body, ROLE_COLORS[role], ROLE_NAMES[role]);
  draw_role_buttons(frame, index);
  // Read from the block again, not from role above, since draw_role_buttons may have changed it
  // this frame.
  help_text(fonts, ROLE_DESCRIPTIONS[static_cast<std::size_t>(frame.work.blocks[index].role)]);
  ImGui::Dummy(ImVec2(0, GROUP_GAP));
  draw_fields(frame, index);
  // The join is described only when there is a next block.
  if (index + 1 < frame.work.blocks.size()) {
    help_text(fonts, JOIN_DESCRIPTIONS[static_cast<std::size_t>(frame.work.blocks[index].join)]);
  }
  ImGui::Dummy(ImVec2(0, GROUP_GAP));
  if (draw_block_actions(frame, index)) return;  // the options follow in the next frame
  // A Rest block shows no options.
  if (frame.work.blocks[index].role != Role::Rest) draw_options(frame, index);
}

}  // namespace sorto::editor
