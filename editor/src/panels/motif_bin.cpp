/*
 * Draws the left side panel: the motif count, the import, demo and recording controls, a scrolling
 * list of motif cards, and the session block anchored below it. Each card is a click area that
 * selects its motif. It shows the name cut to fit beside the bar count, an outline that marks
 * selection or a selected block developing the motif, and a thumbnail roll. All thumbnails are
 * drawn over one shared span from shared_thumbnail_length, so their time scales match. The list's
 * height gives way to the session block, whose height it asks for before drawing it.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "logic/demo.hpp"
#include "logic/selection.hpp"
#include "panels/motif_panels.hpp"
#include "panels/panels.hpp"
#include "sorto/text.hpp"
#include "toolkit/drop_zone.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/roll.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float CARD_HEIGHT = 62;
constexpr float CARD_GAP = 2;
constexpr float LIST_RESERVE = 104;  // the session block below the list
constexpr float LIST_MIN_HEIGHT = 80;
constexpr float NAME_GAP = 8;  // between a card's name and its bar count
constexpr float NAME_TOP = 6;  // a card's texts from its top
constexpr float BARS_TOP = 7;
constexpr float THUMBNAIL_TOP = 24;   // the thumbnail below the card's texts
constexpr float THUMBNAIL_INSET = 6;  // from the card's other edges
constexpr std::string_view EMPTY_BIN_HELP =
    "A motif is a short idea, one to eight bars, monophonic. Bring one in from FL Studio's piano roll as "
    "MIDI.";

// Adds the demo motif to a bin that has motifs, or loads the demo storyboard into an empty one.
void demo_button(Frame& frame) {
  Current& work = frame.work;
  if (work.motifs.empty()) {
    load_demo(work, frame.state);
    return;
  }
  // Builds a whole demo session only to take its first motif's name and phrase.
  const Current demo = demo_session();
  Result<std::uint64_t> added = add_motif(work, demo.motifs.front().name, demo.motifs.front().phrase);
  if (!added) {
    frame.state.set_error(added.error());
    return;
  }
  // Selects the newly added motif by the id add_motif returned.
  frame.state.selection = MotifSelection{*added};
}

// True while the motif with this id is what plays.
bool motif_plays(const Frame& frame, std::uint64_t motif) {
  // A card shows a playhead only while playback runs and there is a current audition whose source
  // is this motif.
  if (!frame.playing || !frame.auditions.current) return false;
  const auto* source = std::get_if<MotifSource>(&frame.auditions.current->what);
  return source != nullptr && source->motif == motif;
}

void draw_card(Frame& frame, const Motif& motif, Tick shared_length) {
  const Fonts& fonts = frame.fonts;
  const Current& work = frame.work;
  // Kept at least 1 so the click area never gets a zero or negative width in a collapsed panel.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Scopes the widget id by motif id, so every card's "motif card" label gets its own id.
  ImGui::PushID(static_cast<int>(motif.id));
  const ClickArea area = click_area("motif card", width, CARD_HEIGHT);
  ImGui::PopID();
  if (area.pressed) frame.state.selection = MotifSelection{motif.id};
  const Box& card = area.box;
  const float scale = ImGui::GetIO().FontGlobalScale;
  const std::uint64_t bars = motif_bars(work, motif.id);
  // Gives "1 bar" for one bar and "3 bars" for three.
  const std::string bar_text = fill("{} bar{}", bars, bars == 1 ? "" : "s");
  ImFont* small = fonts[TextSize::Heading];
  // The bar count is measured at the scaled font size because the name's room is what is left of
  // the card after it.
  const float bar_width = small->CalcTextSizeA(small->FontSize * scale, FLT_MAX, 0.0f, bar_text.c_str()).x;
  // A long name ends in "…" before the bar count; the card's tooltip has it whole.
  ImFont* name_font = fonts[TextSize::Role];
  // Room for the name: card width minus both text insets, the 8-point gap and the bar text's
  // width.
  const std::string name = fit_text(
      motif.name, card.width() - CARD_TEXT_INSET - NAME_GAP - bar_width - CARD_TEXT_INSET, name_font);
  cut_text_tooltip(motif.name, name);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom), CARD, CARD_ROUNDING);

  const bool selected = frame.state.selection == Selection{MotifSelection{motif.id}};
  const auto block = selected_block_index(frame.state.selection, work);
  const bool developed = block && work.blocks[*block].motif == motif.id;
  // Selection wins: ACCENT with a bold line for the selected motif, else OUTLINE_ACTIVE when the
  // selected block develops this motif, else the plain OUTLINE.
  const std::uint32_t outline = selected ? ACCENT : (developed ? OUTLINE_ACTIVE : OUTLINE);
  draw->AddRect(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom), outline, CARD_ROUNDING, 0,
                selected ? BOLD_LINE : THIN_LINE);

  draw->AddText(small, small->FontSize * scale,
                ImVec2(card.right - CARD_TEXT_INSET - bar_width, card.top + BARS_TOP), TEXT_DIM,
                bar_text.c_str());
  draw->AddText(name_font, name_font->FontSize * scale,
                ImVec2(card.left + CARD_TEXT_INSET, card.top + NAME_TOP), TEXT_BRIGHT, name.c_str());

  // The span is never shorter than the shared length, so a one-bar motif beside a four-bar one
  // fills a quarter of its thumbnail.
  RollView view = roll_view(motif.phrase.notes, std::max(motif.phrase.length, shared_length),
                            work.settings.meter, THUMBNAIL_MIN_SPAN);
  if (motif_plays(frame, motif.id)) view.playhead = frame.playhead;
  // Hands the drawn playhead's ticks per pixel to the frame.
  frame.drew_playhead(draw_roll(view,
                                {card.left + THUMBNAIL_INSET, card.top + THUMBNAIL_TOP,
                                 card.right - THUMBNAIL_INSET, card.bottom - THUMBNAIL_INSET},
                                fonts)
                          .playhead_ticks_per_pixel);
}

void draw_motif_list(Frame& frame) {
  const Current& work = frame.work;
  if (work.motifs.empty()) {
    help_text(frame.fonts, EMPTY_BIN_HELP);
    return;
  }
  const Tick shared_length = shared_thumbnail_length(work);
  // Only the vertical spacing changes, to CARD_GAP between cards; it is restored right after the
  // loop.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, CARD_GAP));
  for (const Motif& motif : work.motifs) draw_card(frame, motif, shared_length);
  ImGui::PopStyleVar();
}

}  // namespace

Tick shared_thumbnail_length(const Current& session) {
  // Starting at 1 gives an empty bin a one-bar span rather than zero.
  std::uint64_t longest = 1;
  for (const Motif& motif : session.motifs)
    longest = std::max<std::uint64_t>(longest, motif_bars(session, motif.id));
  // For example, a longest motif of 3 bars at B ticks per bar gives 3·B ticks, capped at
  // UINT32_MAX before narrowing to Tick.
  return static_cast<Tick>(std::min<std::uint64_t>(longest * bar_ticks(session.settings.meter), UINT32_MAX));
}

void draw_left_panel(Frame& frame) {
  const Fonts& fonts = frame.fonts;
  ImGui::Dummy(ImVec2(0, PANEL_TOP_GAP));
  heading(fonts, "MOTIFS");
  // Shows the bin's fill as "count/maximum".
  const std::string counter = fill("{}/{}", static_cast<std::uint64_t>(frame.work.motifs.size()),
                                   static_cast<std::uint64_t>(MAX_MOTIFS));
  right_aligned_text(fonts, TextSize::Heading, TEXT_DIM, counter);

  // A request with no path and false, the same flag the session block's Motif button uses.
  if (button("Import MIDI\u2026")) frame.requests.import = ImportRequest{std::nullopt, false};
  ImGui::SameLine();
  if (button("Demo")) demo_button(frame);
  draw_recording(frame);
  ImGui::Dummy(ImVec2(0, GROUP_GAP));

  // The list gives up room when the session block below it opens its "File paths".
  const float reserve = std::max(LIST_RESERVE, session_block_height(frame));
  // For example, 500 points free with a 104-point reserve leaves 396 for the list; an open "File
  // paths" needing 250 leaves 250; the list never drops below 80.
  const float list_height = std::max(ImGui::GetContentRegionAvail().y - reserve, LIST_MIN_HEIGHT);
  if (ImGui::BeginChild("motif list", ImVec2(0, list_height), false)) draw_motif_list(frame);
  // EndChild must follow BeginChild even when BeginChild returns false.
  ImGui::EndChild();
  // Attaches to the child window just ended, so motifs can be dropped anywhere on the list.
  drop_zone_of_last_item(DropKind::Motif);
  draw_session_block(frame);
}

}  // namespace sorto::editor
