#include "state_stream.hpp"

#include <array>
#include <cstdint>

namespace sorto {

std::optional<std::string> read_stream(const clap::IStream& stream, std::size_t max_bytes) {
  // Through a buffer on the stack: growing the string to read into would fill the new room with
  // zeros first, which costs more than copying a state of some kilobytes.
  constexpr std::size_t CHUNK = 16 * 1024;
  if (stream.read == nullptr) return std::nullopt;
  std::array<char, CHUNK> chunk;
  std::string bytes;
  for (;;) {
    const std::int64_t got = stream.read(&stream, chunk.data(), chunk.size());
    if (got < 0 || static_cast<std::uint64_t>(got) > chunk.size()) return std::nullopt;
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    if (count > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(chunk.data(), count);
  }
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
