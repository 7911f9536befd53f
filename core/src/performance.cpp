/*
 * Builds the default two-voice settings and checks settings against fixed ranges.
 * validate_performance returns the first failure it finds: the shared channel first, then for each
 * voice in order its patch fields, its controller number and rest value, and last its curve
 * points.
 */
#include "sorto/performance.hpp"

#include "sorto/text.hpp"

namespace sorto {

namespace {

VoiceProfile default_voice(std::string name, std::uint8_t channel) {
  VoiceProfile voice;
  voice.name = std::move(name);
  voice.channel = channel;
  // Disabled by default: controller 1, rest 0, and a straight rise from 0 at position 0 to 127 at
  // CURVE_END.
  voice.controller = ControllerCurve{false, 1, 0, {{0, 0}, {CURVE_END, 127}}};
  return voice;
}

bool patch_fits(const VoiceProfile& voice) {
  return count_scalars(voice.name) <= MAX_VOICE_NAME && CHANNEL_RANGE.holds(voice.channel) &&
         TRANSPOSE_RANGE.holds(voice.transpose) && GATE_RANGE.holds(voice.gate) &&
         VELOCITY_RANGE.holds(voice.velocity) && ATTACK_MS_RANGE.holds(voice.attack_ms) &&
         RELEASE_MS_RANGE.holds(voice.release_ms);
}

bool controller_fits(const ControllerCurve& curve) {
  // Controllers 32, 64, 66 and 69 are refused even though they lie inside CC_RANGE.
  const bool reserved = curve.cc == 32 || curve.cc == 64 || curve.cc == 66 || curve.cc == 69;
  return CC_RANGE.holds(curve.cc) && !reserved && CONTROLLER_VALUE_RANGE.holds(curve.rest);
}

bool points_fit(const ControllerCurve& curve) {
  const auto& points = curve.points;
  if (points.size() < MIN_CURVE_POINTS || points.size() > MAX_CURVE_POINTS) return false;
  if (points.front().position != 0 || points.back().position != CURVE_END) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!CONTROLLER_VALUE_RANGE.holds(points[i].value)) return false;
    // Positions must strictly increase, so no two points share one: 0, 500, CURVE_END pass, while
    // 0, 500, 500 fails on the third point.
    if (i > 0 && points[i].position <= points[i - 1].position) return false;
  }
  return true;
}

}  // namespace

PerformanceSettings default_performance() {
  PerformanceSettings settings;
  settings.mode = RoleMode::Solo;
  settings.voices = {default_voice("Primary", 0), default_voice("Answer", 1)};
  settings.compensated_export = false;
  return settings;
}

Status validate_performance(const PerformanceSettings& settings) {
  // Only outside Solo must the first two voices use different channels.
  if (settings.mode != RoleMode::Solo && settings.voices[0].channel == settings.voices[1].channel) {
    return fail(messages::SHARED_CHANNEL);
  }
  for (const VoiceProfile& voice : settings.voices) {
    if (!patch_fits(voice)) return fail(messages::PATCH_PROFILE);
    if (!controller_fits(voice.controller)) return fail(messages::CONTROLLER);
    if (!points_fit(voice.controller)) return fail(messages::CURVE_POINTS);
  }
  return Status::success();
}

}  // namespace sorto
