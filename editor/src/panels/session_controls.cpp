/*
 * Draws the header's key, scale, meter and tempo controls, which write straight into the working
 * session's settings. session_controls_width adds the same widths and gaps, so the header can tell
 * whether they fit on one row. The tempo field shows the host's tempo while the session follows
 * the host, and the stored one otherwise. Scales are listed in SCALE_ORDER, with the chosen
 * position mapped back to a Scale.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "panels/panels.hpp"
#include "sorto/session_json.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float KEY_WIDTH = 46;
constexpr float SCALE_MIN_WIDTH = 128;
constexpr float METER_WIDTH = 46;
constexpr float TEMPO_WIDTH = 96;
constexpr float TEMPO_SPEED = 0.5f;

// The scale list puts the pentatonic last, away from its stored place among the modes.
constexpr std::array<Scale, 7> SCALE_ORDER = {Scale::Minor,     Scale::Major,         Scale::Dorian,
                                              Scale::Phrygian,  Scale::HarmonicMinor, Scale::Mixolydian,
                                              Scale::Pentatonic};

// Indexed by the enum's stored value, not by its place in SCALE_ORDER.
std::string_view scale_label(Scale scale) { return SCALE_LABELS[static_cast<std::size_t>(scale)]; }

// Wide enough for every scale's whole name beside the box's arrow.
float scale_width() {
  float widest = 0;
  for (std::string_view label : SCALE_LABELS) {
    widest = std::max(widest, text_width(label));
  }
  const float frame = 2 * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
  // Rounded up, and never narrower than SCALE_MIN_WIDTH.
  return std::max(SCALE_MIN_WIDTH, std::ceil(widest + frame));
}

void draw_key(Settings& settings) {
  // The modulo keeps any stored root in range: a root two past the last name shows the third name.
  const std::string_view shown = KEY_NAMES[settings.root % KEY_NAMES.size()];
  if (const auto chosen = choice_box("Key", shown, KEY_NAMES, KEY_WIDTH)) {
    // The chosen index is stored as the root.
    settings.root = static_cast<std::uint8_t>(*chosen);
  }
}

void draw_scale(Settings& settings) {
  std::array<std::string_view, SCALE_ORDER.size()> labels{};
  std::transform(SCALE_ORDER.begin(), SCALE_ORDER.end(), labels.begin(), scale_label);
  if (const auto chosen = choice_box("Scale", scale_label(settings.scale), labels, scale_width())) {
    // The chosen index is a position in SCALE_ORDER and is mapped back to the Scale it lists.
    settings.scale = SCALE_ORDER[*chosen];
  }
}

void draw_meter(Settings& settings) {
  // The strings are held here so the views built from them stay valid through the choice box call.
  std::array<std::string, SUPPORTED_METERS.size()> texts;
  std::transform(SUPPORTED_METERS.begin(), SUPPORTED_METERS.end(), texts.begin(), meter_label);
  std::array<std::string_view, SUPPORTED_METERS.size()> labels{};
  std::copy(texts.begin(), texts.end(), labels.begin());
  if (const auto chosen = choice_box("Meter", meter_label(settings.meter), labels, METER_WIDTH,
                                     "Time signature of the whole storyboard.")) {
    settings.meter = SUPPORTED_METERS[*chosen];
  }
}

// While the session follows the host, the field shows the host's tempo, the one that plays; the
// stored tempo comes back when "Host" is unticked.
void draw_tempo(Frame& frame) {
  Current& work = frame.work;
  ImGui::BeginDisabled(work.follow_host);
  if (work.follow_host) {
    // A local copy, so the disabled field never writes the host's tempo into the stored one.
    double shown = tempo_shown(frame);
    drag_double("Tempo", shown, MIN_TEMPO, MAX_TEMPO, TEMPO_SPEED, "%.1f BPM", TEMPO_WIDTH,
                messages::SESSION_TEMPO);
  } else {
    drag_double("Tempo", work.tempo, MIN_TEMPO, MAX_TEMPO, TEMPO_SPEED, "%.1f BPM", TEMPO_WIDTH,
                messages::SESSION_TEMPO);
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  check_box("Host", work.follow_host);
}

}  // namespace

double tempo_shown(const Frame& frame) {
  // Falls back to the stored tempo when the host reports none.
  return frame.work.follow_host && frame.host_tempo ? *frame.host_tempo : frame.work.tempo;
}

float session_controls_width() {
  // Four spacing gaps separate the five widgets drawn on one line.
  return KEY_WIDTH + scale_width() + METER_WIDTH + TEMPO_WIDTH + check_box_width("Host") +
         4 * ImGui::GetStyle().ItemSpacing.x;
}

void draw_session_controls(Frame& frame) {
  Current& work = frame.work;
  draw_key(work.settings);
  ImGui::SameLine();
  draw_scale(work.settings);
  ImGui::SameLine();
  draw_meter(work.settings);
  ImGui::SameLine();
  draw_tempo(frame);
}

}  // namespace sorto::editor
