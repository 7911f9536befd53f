/*
 * Draws the session's key, scale, meter and tempo in one row, editing frame.work in place. The
 * three list boxes show the current value and write back only when an entry is chosen in this
 * frame.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "editor/panels.hpp"
#include "editor/setting_widgets.hpp"
#include "sorto/session_json.hpp"

namespace sorto::editor {
namespace {

constexpr float KEY_WIDTH = 46;
constexpr float SCALE_WIDTH = 128;
constexpr float METER_WIDTH = 46;
constexpr float TEMPO_WIDTH = 96;
constexpr float TEMPO_SPEED = 0.5f;

// The scale list puts the pentatonic last, away from its stored place among the modes.
constexpr std::array<Scale, 7> SCALE_ORDER = {Scale::Minor,     Scale::Major,         Scale::Dorian,
                                              Scale::Phrygian,  Scale::HarmonicMinor, Scale::Mixolydian,
                                              Scale::Pentatonic};

constexpr std::array<Meter, 7> METERS = {Meter{2, 4}, Meter{3, 4}, Meter{4, 4}, Meter{5, 4},
                                         Meter{6, 8}, Meter{7, 8}, Meter{12, 8}};

// SCALE_LABELS is indexed by the scale's stored value, not by its place in SCALE_ORDER.
std::string_view scale_label(Scale scale) { return SCALE_LABELS[static_cast<std::size_t>(scale)]; }

void draw_key(Settings& settings) {
  // The root is taken modulo the list size, so any root shows a name; a chosen index is stored as
  // the root itself.
  const std::string_view shown = KEY_NAMES[settings.root % KEY_NAMES.size()];
  if (const auto chosen = choice_box("Key", shown, KEY_NAMES, KEY_WIDTH)) {
    settings.root = static_cast<std::uint8_t>(*chosen);
  }
}

void draw_scale(Settings& settings) {
  std::array<std::string_view, SCALE_ORDER.size()> labels{};
  // The labels follow SCALE_ORDER, so a chosen index maps back through it: index 6 gives
  // Pentatonic.
  std::transform(SCALE_ORDER.begin(), SCALE_ORDER.end(), labels.begin(), scale_label);
  if (const auto chosen = choice_box("Scale", scale_label(settings.scale), labels, SCALE_WIDTH)) {
    settings.scale = SCALE_ORDER[*chosen];
  }
}

void draw_meter(Settings& settings) {
  std::array<std::string, METERS.size()> texts;
  std::transform(METERS.begin(), METERS.end(), texts.begin(), meter_label);
  std::array<std::string_view, METERS.size()> labels{};
  // The labels are views into texts, which must stay alive until choice_box returns.
  std::copy(texts.begin(), texts.end(), labels.begin());
  // A meter missing from METERS still shows its own label, with no entry marked as selected.
  if (const auto chosen = choice_box("Meter", meter_label(settings.meter), labels, METER_WIDTH,
                                     "Time signature of the whole storyboard.")) {
    settings.meter = METERS[*chosen];
  }
}

void draw_tempo(Current& work) {
  // The tempo can't be dragged while it follows the host; the "Host" box stays usable so the link
  // can be turned off.
  ImGui::BeginDisabled(work.follow_host);
  drag_double("Tempo", work.tempo, MIN_TEMPO, MAX_TEMPO, TEMPO_SPEED, "%.1f BPM", TEMPO_WIDTH,
              messages::SESSION_TEMPO);
  ImGui::EndDisabled();
  ImGui::SameLine();
  check_box("Host", work.follow_host);
}

}  // namespace

void draw_session_controls(Frame& frame) {
  Current& work = frame.work;
  draw_key(work.settings);
  ImGui::SameLine();
  draw_scale(work.settings);
  ImGui::SameLine();
  draw_meter(work.settings);
  ImGui::SameLine();
  draw_tempo(work);
}

}  // namespace sorto::editor
