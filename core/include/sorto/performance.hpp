#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/result.hpp"

namespace sorto {

// How the notes of a timeline are spread over the two sound roles.
enum class RoleMode : std::uint8_t { Solo, Alternating, CallResponse, Interlock };
inline constexpr std::array<std::string_view, 4> ROLE_MODE_NAMES = {"Solo", "Alternating", "CallResponse",
                                                                    "Interlock"};
inline constexpr std::array<std::string_view, 4> ROLE_MODE_LABELS = {
    "One voice", "Alternate events", "Question and answer", "Strong beats and replies"};

inline constexpr std::size_t MAX_VOICE_NAME = 48;

struct CurvePoint {
  std::uint16_t position = 0;  // thousandths of the timeline, 0..1000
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

}  // namespace sorto
