/*
 * Defines the five narrative roles a storyboard block can take, with a display name and a short
 * description for each.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sorto {

// The narrative role of a storyboard block.
enum class Role : std::uint8_t { Statement, Answer, Departure, Return, Rest };
// Both arrays are indexed by a Role's underlying value, so their order must match the enumerators.
inline constexpr std::array<std::string_view, 5> ROLE_NAMES = {"Statement", "Answer", "Departure", "Return",
                                                               "Rest"};
inline constexpr std::array<std::string_view, 5> ROLE_DESCRIPTIONS = {
    "Present the motif so it can be recognized later.",
    "Reply to what came before: shorter call, longer arrival.",
    "Move away: higher register, displaced rhythm, fragments.",
    "Bring the motif back and land it.",
    "Silence. Space makes the next entry count.",
};

}  // namespace sorto
