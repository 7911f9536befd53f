#pragma once

#include <cstdint>
#include <vector>

#include "sorto/story.hpp"

namespace sorto {

// One field of every block, in storyboard order, for comparing whole storyboards at a glance.
template <class Field>
auto block_fields(const Current& session, Field field) {
  std::vector<std::decay_t<decltype(session.blocks.front().*field)>> values;
  for (const Block& block : session.blocks) values.push_back(block.*field);
  return values;
}

inline std::vector<Role> roles_of(const Current& session) { return block_fields(session, &Block::role); }
inline std::vector<Join> joins_of(const Current& session) { return block_fields(session, &Block::join); }
inline std::vector<std::uint64_t> ids_of(const Current& session) { return block_fields(session, &Block::id); }

}  // namespace sorto
