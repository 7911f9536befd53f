#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sorto/phrase.hpp"
#include "sorto/result.hpp"

namespace sorto {

// How the notes of a timeline are spread over the two sound roles.
enum class RoleMode : std::uint8_t { Solo, Alternating, CallResponse, Interlock };
inline constexpr std::array<std::string_view, 4> ROLE_MODE_NAMES = {"Solo", "Alternating", "CallResponse",
                                                                    "Interlock"};
inline constexpr std::array<std::string_view, 4> ROLE_MODE_LABELS = {
    "One voice", "Alternate events", "Question and answer", "Strong beats and replies"};

inline constexpr std::size_t MAX_VOICE_NAME = 48;

// An inclusive range of whole numbers; the validation and the editor's widgets share these.
struct IntRange {
  int low;
  int high;
  constexpr bool holds(int value) const { return value >= low && value <= high; }
};
inline constexpr IntRange CHANNEL_RANGE{0, 15};  // zero-based MIDI channel
inline constexpr IntRange TRANSPOSE_RANGE{-24, 24};
inline constexpr IntRange GATE_RANGE{10, 200};      // percent
inline constexpr IntRange VELOCITY_RANGE{1, 200};   // percent
inline constexpr IntRange ATTACK_MS_RANGE{0, 500};  // milliseconds
inline constexpr IntRange RELEASE_MS_RANGE{0, 2000};
inline constexpr IntRange CC_RANGE{1, 119};  // less the pedal and bank controllers
inline constexpr IntRange CONTROLLER_VALUE_RANGE{0, 127};

// A curve runs from position 0 to CURVE_END thousandths of the timeline.
inline constexpr std::uint16_t CURVE_END = 1000;
inline constexpr std::size_t MIN_CURVE_POINTS = 2;
inline constexpr std::size_t MAX_CURVE_POINTS = 16;

struct CurvePoint {
  std::uint16_t position = 0;  // thousandths of the timeline, 0..CURVE_END
  std::uint8_t value = 0;

  bool operator==(const CurvePoint&) const = default;
};

struct ControllerCurve {
  bool enabled = false;
  std::uint8_t cc = 1;
  std::uint8_t rest = 0;
  std::vector<CurvePoint> points;

  bool operator==(const ControllerCurve&) const = default;
};

struct VoiceProfile {
  std::string name;
  std::uint8_t channel = 0;
  std::int8_t transpose = 0;
  std::uint16_t gate = 100;
  std::uint16_t velocity = 100;
  std::uint16_t attack_ms = 0;
  std::uint16_t release_ms = 0;
  ControllerCurve controller;

  bool operator==(const VoiceProfile&) const = default;
};

struct PerformanceSettings {
  RoleMode mode = RoleMode::Solo;
  std::array<VoiceProfile, 2> voices;
  bool compensated_export = false;

  bool operator==(const PerformanceSettings&) const = default;
};

PerformanceSettings default_performance();
Status validate_performance(const PerformanceSettings& settings);

namespace messages {
inline constexpr std::string_view SHARED_CHANNEL = "Use separate MIDI channels for the two sound roles.";
inline constexpr std::string_view PATCH_PROFILE =
    "Invalid patch profile: check channel, register offset, gate, velocity, and timing limits.";
inline constexpr std::string_view CONTROLLER =
    "Choose a continuous controller in 1\u2013119 (excluding bank/hold pedals) and a valid rest value.";
inline constexpr std::string_view CURVE_POINTS =
    "A controller curve needs 2\u201316 ordered points from 0 to 1000, with MIDI values 0\u2013127.";
}  // namespace messages

enum class EventKind : std::uint8_t { NoteOff = 0, ControlChange = 1, NoteOn = 2 };
inline constexpr std::array<std::string_view, 3> EVENT_KIND_NAMES = {"NoteOff", "ControlChange", "NoteOn"};

struct ScheduledEvent {
  std::int32_t time = 0;  // ticks from the timeline start; down to -lead during the lead-in
  std::uint8_t role = 0;
  EventKind kind = EventKind::NoteOff;
  std::uint8_t channel = 0;
  std::uint8_t data1 = 0;  // pitch, or controller number
  std::uint8_t data2 = 0;  // velocity, 0 for a note-off, or controller value
  std::uint8_t rest = 0;   // the controller's rest value, 0 for notes
  bool wrapped = false;    // copy of a lead-in event one loop later; sounds only when looping

  bool operator==(const ScheduledEvent&) const = default;
};

struct CompiledPerformance {
  std::vector<ScheduledEvent> events;
  std::uint32_t length = 0;  // loop length in ticks
  std::uint32_t lead = 0;    // ticks of lead-in before tick 0

  bool operator==(const CompiledPerformance&) const = default;
};

inline constexpr std::size_t MAX_CLIP_EVENTS = 5120;
inline constexpr std::size_t MAX_EVENTS_PER_TICK = 16;
inline constexpr Tick CURVE_STEP_TICKS = 120;

// A compiled performance in a value of constant size, so the audio thread receives it by
// copying and never allocates. Slots beyond `count` stay zero.
struct PerformanceClip {
  std::array<ScheduledEvent, MAX_CLIP_EVENTS> events{};
  std::uint32_t count = 0;
  std::uint32_t length = 0;
  std::uint32_t lead = 0;

  bool operator==(const PerformanceClip&) const = default;
};
static_assert(std::is_trivially_copyable_v<PerformanceClip>,
              "clips are copied as plain bytes on the audio thread");

enum class CurveShape : std::uint8_t { Rise, Fall, Arch, Pulse };
inline constexpr std::array<std::string_view, 4> CURVE_SHAPE_LABELS = {"Rise", "Fall", "Arch", "Pulse"};

// The role (0 or 1) of the timeline note at `index` (counting all timeline notes) starting at `start`.
std::uint8_t assign_role(RoleMode mode, Meter meter, std::size_t index, Tick start);

// Milliseconds at `tempo` beats per minute as ticks, rounded half away from zero and
// saturated to the 32-bit range; not-a-number gives 0.
std::int32_t ms_to_ticks(double ms, double tempo);

Result<CompiledPerformance> compile_performance(const Phrase& timeline, const PerformanceSettings& settings,
                                                double tempo, bool compensate, Meter meter);

// Checks a compiled performance and writes it into `out`, which is left untouched on failure.
// A clip is about 60 KB: callers on small stacks (audio thread, workers) keep it in their own storage.
Status build_clip(const CompiledPerformance& compiled, PerformanceClip& out);
// Convenience form for callers with room on the stack (the editor on the main thread, command line, tests).
Result<PerformanceClip> build_clip(const CompiledPerformance& compiled);

// The controller value 0..127 at `position` thousandths of the timeline.
std::uint8_t curve_value_at(const ControllerCurve& curve, int position);
// Replaces the curve's points by a preset shape; enabled, cc and rest are kept.
void curve_shape(ControllerCurve& curve, CurveShape shape);

namespace messages {
inline constexpr std::string_view TEMPO_RANGE = "Tempo must be 30\u2013300 BPM.";
inline constexpr std::string_view ROLE_PITCH_RANGE =
    "A sound-role register offset exceeds MIDI pitch limits.";
inline constexpr std::string_view ATTACK_TOO_LONG =
    "Attack compensation exceeds this phrase's length. Reduce it or use a longer phrase.";
inline constexpr std::string_view CLIP_EVENT_LIMIT =
    "Performance exceeds the bounded event limit. Simplify the phrase or controller curve.";
inline constexpr std::string_view INVALID_CLIP = "Invalid performance clip.";
inline constexpr std::string_view INVALID_EVENT = "Invalid scheduled MIDI event.";
inline constexpr std::string_view DENSE_EVENTS = "Unsorted or excessively dense performance events.";
}  // namespace messages

}  // namespace sorto
