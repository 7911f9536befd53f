#include "state_stream.hpp"

#include <algorithm>
#include <cstdint>

namespace sorto {

std::optional<std::string> read_stream(const clap::IStream& stream, std::size_t max_bytes) {
  constexpr std::size_t CHUNK = 64 * 1024;
  if (stream.read == nullptr) return std::nullopt;
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(std::min(max_bytes + 1, std::max(CHUNK, used * 2)));
    const std::uint64_t room = bytes.size() - used;
    const std::int64_t got = stream.read(&stream, bytes.data() + used, room);
    if (got < 0 || static_cast<std::uint64_t>(got) > room) return std::nullopt;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used > max_bytes) return std::nullopt;
  }
  bytes.resize(used);
  return bytes;
}

bool write_stream(const clap::OStream& stream, std::string_view bytes) {
  if (stream.write == nullptr) return false;
  while (!bytes.empty()) {
    const std::int64_t written = stream.write(&stream, bytes.data(), bytes.size());
    if (written <= 0 || static_cast<std::uint64_t>(written) > bytes.size()) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace sorto
