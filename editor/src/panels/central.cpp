/*
 * Draws the editor's central area. With no motifs it shows a welcome screen that accepts a dropped
 * motif and offers MIDI import or the demo. Otherwise it shows the storyboard header with its "Add
 * block" menu, then a timeline strip of block cards and seams, then either the selected motif's
 * roll or a piano roll of the whole rendered storyboard. Clicks and menu choices write straight
 * into frame.work and frame.state.selection, while imports go out through frame.requests. Both the
 * timeline and the storyboard roll draw the playhead only while the storyboard itself is
 * auditioned, and each reports to frame.drew_playhead.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "logic/demo.hpp"
#include "logic/selection.hpp"
#include "logic/timeline.hpp"
#include "panels/motif_panels.hpp"
#include "panels/panels.hpp"
#include "sorto/render.hpp"
#include "sorto/text.hpp"
#include "sorto/variation.hpp"
#include "toolkit/drop_zone.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/roll.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view SEAM_HINT = "Click a seam to change how blocks join.";
constexpr float WELCOME_BUTTONS_WIDTH = 220;
constexpr float WELCOME_LINE_GAP = 4;
constexpr float WELCOME_BUTTONS_GAP = 10;  // above the buttons
constexpr float CARD_STRIPE = 3;           // the role's colour along a block card's top
constexpr float ROLE_TOP = 9;              // a block card's texts from its top
constexpr float DETAIL_TOP = 28;
constexpr float KEPT_TOP = 8;
constexpr float KEPT_INSET = 7;     // "KEPT" from the card's right edge
constexpr float PLAYHEAD_TOP = 15;  // the timeline's playhead starts below the ruler

// Rounds to the nearest multiple of 1/32 point, e.g. 99.9 becomes 3197/32 = 99.90625.
float round_to_32nd(float value) { return std::round(value * 32.0f) / 32.0f; }

void draw_welcome(Frame& frame) {
  const ImVec2 available = ImGui::GetContentRegionAvail();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The whole free area becomes a motif drop target before any item is placed in it.
  drop_zone({origin.x, origin.y, origin.x + available.x, origin.y + available.y}, DropKind::Motif);
  // Pushes the text down to about three tenths of the available height.
  ImGui::Dummy(ImVec2(0, round_to_32nd(0.3f * available.y)));
  // Each line centred; a text wider than the area wraps between words.
  const auto centred = [&](TextSize size, std::uint32_t color, std::string_view content) {
    ImFont* font = frame.fonts[size];
    const float scale = ImGui::GetIO().FontGlobalScale;
    const float left = ImGui::GetCursorPosX();
    const char* line = content.data();
    const char* end = content.data() + content.size();
    while (line < end) {
      // The wrap position is measured at the same scaled size and width as the area, so each part
      // fits on one line.
      const char* wrap = font->CalcWordWrapPositionA(scale, line, end, available.x);
      // Without this the loop would never advance past an overlong word.
      if (wrap == line) wrap = end;  // a single word wider than the area
      const std::string_view part(line, static_cast<std::size_t>(wrap - line));
      // The part is measured at the scaled font size so that the centring matches what text()
      // draws.
      const float width = font->CalcTextSizeA(font->FontSize * scale, FLT_MAX, 0.0f, line, wrap).x;
      // The offset is clamped at zero, so a part as wide as the area starts at its left edge
      // rather than before it.
      ImGui::SetCursorPosX(left + std::max((available.x - width) / 2, 0.0f));
      text(frame.fonts, size, color, part);
      log_item(part);
      line = wrap;
      while (line < end && *line == ' ') ++line;
    }
  };
  centred(TextSize::Welcome, TEXT_BRIGHT, "Start with a motif");
  ImGui::Dummy(ImVec2(0, WELCOME_LINE_GAP));
  centred(TextSize::Body, TEXT_DIM,
          "Sorto tells one short idea as a story: statement, answer, departure, return.");
  ImGui::Dummy(ImVec2(0, WELCOME_BUTTONS_GAP));
  // The buttons are centred as a group by the fixed WELCOME_BUTTONS_WIDTH, not by their measured
  // widths.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                       round_to_32nd(std::max((available.x - WELCOME_BUTTONS_WIDTH) / 2, 0.0f)));
  // The second field is false here; the harmony tab's import passes true.
  if (button("Import MIDI\u2026", true, ACCENT)) frame.requests.import = ImportRequest{std::nullopt, false};
  ImGui::SameLine();
  if (button("Load the demo")) load_demo(frame.work, frame.state);
}

// The motif the "Add block" menu builds on.
std::uint64_t motif_for_new_block(const Frame& frame) {
  const Current& work = frame.work;
  // Choice order: the selected motif, then the motif of the selected block, then the first motif.
  std::uint64_t motif = 0;
  if (const auto* selected = std::get_if<MotifSelection>(&frame.state.selection)) {
    motif = selected->id;
  } else if (const auto index = selected_block_index(frame.state.selection, work)) {
    motif = work.blocks[*index].motif;
  } else if (!work.motifs.empty()) {
    motif = work.motifs.front().id;
  }
  // An id that no longer names a motif falls back to the first motif, or to 0 when there are none.
  if (find_motif(work, motif) == nullptr) motif = work.motifs.empty() ? 0 : work.motifs.front().id;
  return motif;
}

void add_block_of_role(Frame& frame, Role role) {
  Current& work = frame.work;
  const std::uint64_t motif = motif_for_new_block(frame);
  // Bars left under MAX_STORY_BARS; the min keeps the subtraction from wrapping when the total
  // already meets or passes the cap, so room is then 0.
  const std::uint64_t room = MAX_STORY_BARS - std::min<std::uint64_t>(total_bars(work), MAX_STORY_BARS);
  // A rest takes one bar and any other role the motif's length.
  const std::uint64_t wanted = role == Role::Rest ? 1 : motif_bars(work, motif);
  // The length is clipped to the room before narrowing to a byte, e.g. a four-bar motif with two
  // bars of room gets 2.
  const auto bars = static_cast<std::uint8_t>(std::min<std::uint64_t>(wanted, room));
  const auto selected = selected_block_index(frame.state.selection, work);
  // The new block goes right after the selected one, or at the end when no block is selected.
  const std::size_t position = selected ? *selected + 1 : work.blocks.size();
  Result<std::uint64_t> added = add_block(work, position, motif, role, bars);
  // On failure the error shows and the selection stays as it was.
  if (!added) {
    frame.state.set_error(added.error());
    return;
  }
  frame.state.selection = BlockSelection{*added};
}

void draw_storyboard_header(Frame& frame) {
  heading(frame.fonts, "STORYBOARD");
  // The menu button is disabled once either the bar cap or the block cap is reached.
  const bool can_add = total_bars(frame.work) < MAX_STORY_BARS && frame.work.blocks.size() < MAX_BLOCKS;
  ImGui::PushFont(frame.fonts[TextSize::Help]);
  // The Help font is pushed only to measure the hint at the size it is drawn.
  const float hint_width = ImGui::CalcTextSize(SEAM_HINT.data(), SEAM_HINT.data() + SEAM_HINT.size()).x;
  ImGui::PopFont();
  const float menu_width = button_width("Add block");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SameLine();
  // The hint gives way in a narrow window rather than run into the heading.
  const float hint_left = ImGui::GetWindowContentRegionMax().x - menu_width - spacing - hint_width;
  // The hint is drawn only where it leaves at least one spacing after the heading.
  if (hint_left >= ImGui::GetCursorPosX() + spacing) {
    ImGui::SetCursorPosX(hint_left);
    text(frame.fonts, TextSize::Help, TEXT_DIM, SEAM_HINT);
    ImGui::SameLine();
  }
  // The max keeps the button from moving left over items already on the line in a narrow window.
  ImGui::SetCursorPosX(std::max(ImGui::GetWindowContentRegionMax().x - menu_width, ImGui::GetCursorPosX()));
  if (button("Add block", can_add)) ImGui::OpenPopup("add block");
  if (ImGui::BeginPopup("add block")) {
    close_on_escape();
    const LogScope scope("Add block");
    float widest = 0;
    // Every role button gets the width of the widest, so the popup reads as a column.
    for (std::string_view name : ROLE_NAMES) widest = std::max(widest, button_width(name));
    for (std::size_t r = 0; r < ROLE_NAMES.size(); ++r) {
      if (button(ROLE_NAMES[r], true, std::nullopt, widest)) {
        // The index becomes the role directly, so ROLE_NAMES must list roles in the Role enum's
        // order.
        add_block_of_role(frame, static_cast<Role>(r));
        ImGui::CloseCurrentPopup();
      }
      // ROLE_DESCRIPTIONS is read with the same index and so shares that order.
      item_tooltip(ROLE_DESCRIPTIONS[r]);
    }
    ImGui::EndPopup();
  }
}

// Rest cards read "1 bar" or "3 bars"; other cards read bars, motif name and the chosen option's
// strategy label. A missing motif leaves the name empty, and a choice past the options gives "no
// option".
std::string card_detail(const Current& work, const Block& block) {
  const auto bars = static_cast<std::uint64_t>(block.bars);
  if (block.role == Role::Rest) return fill("{} bar{}", bars, bars == 1 ? "" : "s");
  const Motif* motif = find_motif(work, block.motif);
  const std::string name = motif != nullptr ? motif->name : std::string();
  if (block.choice >= block.options.size()) return fill("{} \u00b7 {} \u00b7 {}", bars, name, "no option");
  return fill("{} \u00b7 {} \u00b7 {}", bars, name,
              STRATEGY_LABELS[static_cast<std::size_t>(block.options[block.choice].strategy)]);
}

// A block card's role name and second line as they fit the card.
struct CardTexts {
  std::string role;
  std::string detail;
  bool cut = false;
};

CardTexts card_texts(const Fonts& fonts, const Current& work, const Block& block, const Box& card) {
  // The texts get the card's width less the inset on both sides.
  const float room = card.width() - 2 * CARD_TEXT_INSET;
  const std::string_view role = ROLE_NAMES[static_cast<std::size_t>(block.role)];
  const std::string detail = card_detail(work, block);
  CardTexts texts{fit_text(role, room, fonts[TextSize::Role]),
                  fit_text(detail, room, fonts[TextSize::Heading])};
  // cut is true when fit_text shortened either line; the hover tooltip depends on it.
  texts.cut = texts.role != role || texts.detail != detail;
  return texts;
}

bool storyboard_plays(const Frame& frame) {
  // True only while playing and while the current audition reports itself as the storyboard, not a
  // motif.
  return frame.playing && frame.auditions.current && frame.auditions.current->is_storyboard();
}

void draw_timeline(Frame& frame) {
  const Fonts& fonts = frame.fonts;
  Current& work = frame.work;
  // The click area reserves the strip; the geometry supplies card boxes, seam positions and the
  // tick-to-x mapping.
  const ClickArea area = click_area("timeline", ImGui::GetContentRegionAvail().x, TIMELINE_HEIGHT);
  const Box& strip = area.box;
  const TimelineGeometry g = timeline_geometry(work, strip);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float scale = ImGui::GetIO().FontGlobalScale;

  draw->AddRectFilled(ImVec2(strip.left, strip.top), ImVec2(strip.right, strip.bottom), CANVAS,
                      CARD_ROUNDING);

  // At least one bar, so an empty storyboard still gives a nonzero width per bar for the ruler.
  const std::uint64_t bars = std::max<std::uint64_t>(total_bars(work), 1);
  // ruler_step picks a label interval from the pixels per bar; labels are 1-based bar numbers,
  // e.g. a step of 4 gives 1, 5, 9.
  const std::uint32_t step = ruler_step(g.band_width / static_cast<float>(bars));
  ImFont* small = fonts[TextSize::Small];
  for (std::uint64_t index = 0; index < bars; index += step) {
    const std::string label = std::to_string(index + 1);
    draw->AddText(small, small->FontSize * scale,
                  ImVec2(g.x_of(static_cast<double>(index) * g.bar) + RULER_INSET, strip.top + RULER_INSET),
                  TEXT_DIM, label.c_str());
  }

  const auto selected = selected_block_index(frame.state.selection, work);
  for (std::size_t k = 0; k < work.blocks.size(); ++k) {
    const Block& block = work.blocks[k];
    const Box& card = g.cards[k];
    const bool is_selected = selected == k;
    const std::uint32_t color = role_color(block.role);
    const ImVec2 min(card.left, card.top);
    const ImVec2 max(card.right, card.bottom);
    // Layers from bottom up: the opaque card, a role tint that is stronger when selected, the role
    // stripe with only its top corners rounded, and the outline.
    draw->AddRectFilled(min, max, CARD, CARD_ROUNDING);
    draw->AddRectFilled(min, max, with_alpha(color, is_selected ? 0.2f : 0.1f), CARD_ROUNDING);
    draw->AddRectFilled(min, ImVec2(card.right, card.top + CARD_STRIPE), color, CARD_ROUNDING,
                        ImDrawFlags_RoundCornersTop);
    draw->AddRect(min, max, is_selected ? ACCENT : OUTLINE, CARD_ROUNDING, 0,
                  is_selected ? BOLD_LINE : THIN_LINE);
    // The clip keeps every text inside its own card even when a card is very narrow.
    draw->PushClipRect(min, max, true);
    const CardTexts texts = card_texts(fonts, work, block, card);
    ImFont* role_font = fonts[TextSize::Role];
    draw->AddText(role_font, role_font->FontSize * scale,
                  ImVec2(card.left + CARD_TEXT_INSET, card.top + ROLE_TOP), TEXT_BRIGHT, texts.role.c_str());
    ImFont* detail_font = fonts[TextSize::Heading];
    draw->AddText(detail_font, detail_font->FontSize * scale,
                  ImVec2(card.left + CARD_TEXT_INSET, card.top + DETAIL_TOP), TEXT_DIM, texts.detail.c_str());
    if (block.kept) {
      ImFont* kept_font = fonts[TextSize::Kept];
      const float size = kept_font->FontSize * scale;
      const float kept_width = kept_font->CalcTextSizeA(size, FLT_MAX, 0.0f, "KEPT").x;
      // "KEPT" is right-aligned by its measured width.
      draw->AddText(kept_font, size, ImVec2(card.right - KEPT_INSET - kept_width, card.top + KEPT_TOP),
                    ACCENT, "KEPT");
    }
    draw->PopClipRect();
  }

  // Seam k shows the join stored on block k.
  for (std::size_t k = 0; k < g.seam_x.size(); ++k) {
    const Join join = work.blocks[k].join;
    const ImVec2 centre(g.seam_x[k], g.seam_y);
    // The filled disc masks the card edges under the seam before its ring and letter are drawn.
    draw->AddCircleFilled(centre, SEAM_RADIUS, CANVAS, 20);
    draw->AddCircle(centre, SEAM_RADIUS, join == Join::Cut ? OUTLINE : role_color(Role::Statement), 20,
                    THIN_LINE);
    // The seam shows only the first letter of its join's name.
    const char letter[2] = {JOIN_NAMES[static_cast<std::size_t>(join)][0], '\0'};
    const float size = small->FontSize * scale;
    const ImVec2 letter_size = small->CalcTextSizeA(size, FLT_MAX, 0.0f, letter);
    draw->AddText(small, size, ImVec2(centre.x - letter_size.x / 2, centre.y - letter_size.y / 2),
                  join == Join::Cut ? TEXT_DIM : TEXT_BRIGHT, letter);
  }

  // A negative playhead means there is none to draw.
  if (storyboard_plays(frame) && frame.playhead >= 0) {
    const float x = pixel_centre(g.x_of(frame.playhead));
    draw->AddLine(ImVec2(x, strip.top + PLAYHEAD_TOP), ImVec2(x, strip.bottom - RULER_INSET), TEXT_BRIGHT,
                  BOLD_LINE);
    // Reports how many ticks one pixel spans at this scale.
    frame.drew_playhead(ticks_per_pixel(g.length, g.band_width));
  }

  const ImVec2 pointer = ImGui::GetIO().MousePos;
  if (area.hovered) {
    // Seams are tested before cards, so a seam lying over a card's edge takes the hover; clicks
    // follow the same order.
    if (const auto seam = seam_at(g, pointer.x, pointer.y)) {
      const auto join = static_cast<std::size_t>(work.blocks[*seam].join);
      const std::string tip = fill("{}: {} Click to change.", JOIN_NAMES[join], JOIN_DESCRIPTIONS[join]);
      ImGui::SetTooltip("%s", tip.c_str());
    } else if (const auto card = card_at(g, pointer.x, pointer.y)) {
      // A card too narrow for its texts shows them whole here.
      const Block& block = work.blocks[*card];
      const CardTexts texts = card_texts(fonts, work, block, g.cards[*card]);
      // The full texts appear only when the card shows them shortened.
      if (texts.cut) {
        ImGui::SetTooltip("%s\n%s", ROLE_NAMES[static_cast<std::size_t>(block.role)].data(),
                          card_detail(work, block).c_str());
      }
    }
  }
  if (area.clicked) {
    if (const auto seam = seam_at(g, pointer.x, pointer.y)) {
      // A click steps the seam to the next join in next_join's cycle.
      work.blocks[*seam].join = next_join(work.blocks[*seam].join);
    } else if (const auto card = card_at(g, pointer.x, pointer.y)) {
      frame.state.selection = BlockSelection{work.blocks[*card].id};
    }
  }
}

void draw_storyboard_roll(Frame& frame) {
  Current& work = frame.work;
  const ImVec2 size = ImGui::GetContentRegionAvail();
  // Nothing is drawn or hit-tested when the area has no room.
  if (size.x < 1 || size.y < 1) return;

  // A failed render leaves the roll without notes, but the block spans are still shown.
  const Result<Phrase> rendered = render_storyboard(work);
  const Tick bar = bar_ticks(work.settings.meter);
  const std::uint64_t bars = std::max<std::uint64_t>(total_bars(work), 1);
  // The length is bars times ticks per bar, clamped to UINT32_MAX before it narrows to Tick.
  RollView view = roll_view(rendered ? rendered->notes : std::vector<Note>{},
                            static_cast<Tick>(std::min<std::uint64_t>(bars * bar, UINT32_MAX)),
                            work.settings.meter, LARGE_ROLL_MIN_SPAN);
  view.detailed = true;
  const auto selected = selected_block_index(frame.state.selection, work);
  for (std::size_t k = 0; k < work.blocks.size(); ++k) {
    const auto start = static_cast<Tick>(block_start(work, k));
    // One span per block, from block_start to bars times ticks per bar later, marked when that
    // block is selected.
    view.spans.push_back(
        {start, static_cast<Tick>(start + work.blocks[k].bars * bar), work.blocks[k].role, selected == k});
  }
  view.role_mode = work.performance.mode;
  if (storyboard_plays(frame)) view.playhead = frame.playhead;
  const RollArea roll = roll_area("storyboard roll", view, size.x, size.y, frame.fonts);
  const RollHits& hits = roll.hits;
  frame.drew_playhead(hits.playhead_ticks_per_pixel);

  // A zero-width inner area would make the tick mapping below divide by zero.
  if (!roll.area.clicked || hits.inner.width() <= 0) return;
  const double x = ImGui::GetIO().MousePos.x;
  // The pointer maps linearly into ticks and clamps to 0 left of the inner area, e.g. length 7680,
  // inner left 100 and width 400, pointer at 300 gives tick 3840.
  const double tick =
      std::max(0.0, static_cast<double>(view.length) * (x - hits.inner.left) / hits.inner.width());
  for (std::size_t k = 0; k < view.spans.size(); ++k) {
    // Spans are half-open; a tick past the last span selects nothing. Span k belongs to block k.
    if (tick >= view.spans[k].start && tick < view.spans[k].end) {
      frame.state.selection = BlockSelection{work.blocks[k].id};
      return;
    }
  }
}

}  // namespace

void draw_central_area(Frame& frame) {
  // The welcome screen takes the whole area until a motif exists.
  if (frame.work.motifs.empty()) {
    draw_welcome(frame);
    return;
  }
  ImGui::Dummy(ImVec2(0, PANEL_TOP_GAP));
  draw_storyboard_header(frame);
  draw_timeline(frame);
  ImGui::Dummy(ImVec2(0, SECTION_GAP));
  // A selected motif's roll takes the place of the storyboard roll.
  if (const Motif* motif = selected_motif(frame.state.selection, frame.work)) {
    draw_motif_roll(frame, *motif);
  } else {
    draw_storyboard_roll(frame);
  }
}

}  // namespace sorto::editor
