#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/plugin/parameters.hpp"

namespace sorto {

inline constexpr std::string_view EDITOR_FIELD = "editor";
inline constexpr std::string_view SESSION_FIELD = "story-session-v1";

// A session document may hold 16 MiB, and escaping can make it six times longer inside the
// envelope; anything larger is not a state this plug-in wrote.
inline constexpr std::size_t MAX_STATE_BYTES = 112u * 1024u * 1024u;

struct PersistedField {
  std::string_view key;
  std::string_view value;
};

// The state as the host stores it: one compact JSON object with "version", "params" (each
// parameter as a value tagged with its type) and "fields" (JSON documents stored as strings,
// keys in ascending order).
std::string write_state_envelope(std::uint32_t revision_parameter, std::vector<PersistedField> fields);

struct StateEnvelope {
  std::optional<std::uint32_t> revision_parameter;  // absent, or not a valid value of the parameter
  std::map<std::string, std::string, std::less<>> fields;
};

// Nothing when the text is not an envelope: malformed JSON, or "version", "params" or "fields"
// of the wrong kind. Unknown parameters and fields are kept out of the way, not rejected.
std::optional<StateEnvelope> read_state_envelope(std::string_view text);

// {"size":[width,height]}
std::string write_editor_state(EditorWindowState state);
std::optional<EditorWindowState> read_editor_state(std::string_view text);

}  // namespace sorto
