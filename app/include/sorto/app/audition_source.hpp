#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "sorto/phrase.hpp"

namespace sorto {

// What a playback was compiled from, with the phrase that was compiled.
struct StoryboardSource {
  bool operator==(const StoryboardSource&) const = default;
};
struct MotifSource {
  std::uint64_t motif = 0;
  bool operator==(const MotifSource&) const = default;
};
struct OptionSource {
  std::uint64_t block = 0;
  std::size_t option = 0;
  bool operator==(const OptionSource&) const = default;
};
struct AuditionSource {
  std::variant<StoryboardSource, MotifSource, OptionSource> what;
  Phrase phrase;

  bool is_storyboard() const { return std::holds_alternative<StoryboardSource>(what); }
};

// What the editor's auditions were started from: the one that plays, and the one that takes
// over at the next bar line.
struct Auditions {
  std::optional<AuditionSource> current;
  std::optional<AuditionSource> deferred;
};

}  // namespace sorto
