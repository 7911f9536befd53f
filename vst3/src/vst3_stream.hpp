#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sorto/vst3/interfaces.hpp"

namespace sorto::vst3 {

// Host streams may move only a few bytes per call, so both loop until the end. A stream error,
// a call that claims more bytes than it was offered, or more than `max_bytes` fails cleanly.
std::optional<std::string> read_stream(v3_bstream** stream, std::size_t max_bytes);
// A call that writes nothing counts as an error too, so a stuck stream cannot hang the host.
bool write_stream(v3_bstream** stream, std::string_view bytes);

}  // namespace sorto::vst3
