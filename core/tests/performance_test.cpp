/*
 * Checks validate_performance against default_performance() and single-field changes. The cases
 * fix the accepted range of each voice setting and which message wins when several rules break at
 * once.
 */
#include "sorto/performance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

using testing::message_of;

// Defaults must pass, name both voices, put the second voice on channel 1 and give the first a
// straight 0 to 127 ramp over positions 0 to 1000.
TEST(PerformanceSettingsValidation, DefaultsAreValid) {
  const PerformanceSettings defaults = default_performance();
  EXPECT_TRUE(validate_performance(defaults).ok());
  EXPECT_EQ(defaults.voices[0].name, "Primary");
  EXPECT_EQ(defaults.voices[1].name, "Answer");
  EXPECT_EQ(defaults.voices[1].channel, 1);
  EXPECT_EQ(defaults.voices[0].controller.points, (std::vector<CurvePoint>{{0, 0}, {1000, 127}}));
}

TEST(PerformanceSettingsValidation, RulesInOrder) {
  const std::string channel(messages::SHARED_CHANNEL);
  const std::string patch(messages::PATCH_PROFILE);
  const std::string controller(messages::CONTROLLER);
  const std::string points(messages::CURVE_POINTS);
  struct Case {
    const char* name;
    std::function<void(PerformanceSettings&)> change;
    std::string expected;
  };
  // A shared channel is an error only when a two-role mode is set, and it is reported ahead of
  // voice 0's bad gate. Voice limits are channel up to 15, transpose down to −24, gate 10 to 200,
  // velocity at least 1, attack up to 500 and release up to 2000. Names are limited to 48
  // characters, not bytes: 48 two-byte characters pass while 49 ASCII ones fail. Controller
  // numbers 0, 64 and 120 are refused even on the silent second voice.
  const Case cases[] = {
      {"shared channel in solo is fine", [](auto& s) { s.voices[1].channel = 0; }, "ok"},
      {"shared channel with two roles",
       [](auto& s) {
         s.mode = RoleMode::Alternating;
         s.voices[1].channel = 0;
         s.voices[0].gate = 5;
       },
       channel},
      {"channel 16", [](auto& s) { s.voices[0].channel = 16; }, patch},
      {"transpose -25", [](auto& s) { s.voices[0].transpose = -25; }, patch},
      {"gate 9", [](auto& s) { s.voices[0].gate = 9; }, patch},
      {"gate 201", [](auto& s) { s.voices[0].gate = 201; }, patch},
      {"velocity 0", [](auto& s) { s.voices[0].velocity = 0; }, patch},
      {"attack 501", [](auto& s) { s.voices[0].attack_ms = 501; }, patch},
      {"release 2001", [](auto& s) { s.voices[0].release_ms = 2001; }, patch},
      {"name of 49 characters", [](auto& s) { s.voices[0].name = std::string(49, 'x'); }, patch},
      {"name of 48 two-byte characters",
       [](auto& s) {
         s.voices[0].name.clear();
         for (int i = 0; i < 48; ++i) s.voices[0].name += "\u00e9";
       },
       "ok"},
      {"hold pedal on the silent second voice", [](auto& s) { s.voices[1].controller.cc = 64; }, controller},
      {"cc 0", [](auto& s) { s.voices[0].controller.cc = 0; }, controller},
      {"cc 120", [](auto& s) { s.voices[0].controller.cc = 120; }, controller},
      {"rest 128", [](auto& s) { s.voices[0].controller.rest = 128; }, controller},
      {"one point",
       [](auto& s) {
         // Points need at least two entries, a last position of 1000, no repeated position, and
         // values up to 127.
         s.voices[0].controller.points = {{0, 0}};
       },
       points},
      {"last not at 1000",
       [](auto& s) {
         s.voices[0].controller.points = {{0, 0}, {999, 1}};
       },
       points},
      {"repeated position",
       [](auto& s) {
         s.voices[0].controller.points = {{0, 0}, {500, 1}, {500, 2}, {1000, 0}};
       },
       points},
      {"value 128",
       [](auto& s) {
         s.voices[0].controller.points = {{0, 128}, {1000, 0}};
       },
       points},
      {"patch before controller",
       [](auto& s) {
         // Within a voice the patch rules run before the controller rules, and all of voice 0's
         // rules run before voice 1's.
         s.voices[0].gate = 5;
         s.voices[0].controller.cc = 64;
       },
       patch},
      {"voice 0 before voice 1",
       [](auto& s) {
         s.voices[1].gate = 5;
         s.voices[0].controller.points.clear();
       },
       points},
  };
  for (const Case& c : cases) {
    PerformanceSettings settings = default_performance();
    c.change(settings);
    EXPECT_EQ(message_of(validate_performance(settings)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace sorto
