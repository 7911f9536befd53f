/*
 * Copies a host stream whole into a string, and a string whole into a host stream, one bounded
 * read or write call at a time. The two functions share no state and work only through the
 * stream's own read and write calls.
 */
#include "vst3_stream.hpp"

#include <algorithm>
#include <cstdint>

namespace sorto::vst3 {
namespace {

// What one stream call may move: its byte count is a 32-bit signed number.
constexpr std::size_t MAX_CALL_BYTES = 1u << 20;

}  // namespace

std::optional<std::string> read_stream(v3_bstream** stream, std::size_t max_bytes) {
  if (stream == nullptr || *stream == nullptr) return std::nullopt;
  v3_bstream* calls = v3_cpp_obj(stream);
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    // The buffer doubles from 65536 bytes (2^20 / 16) but never grows past max_bytes + 1; the one
    // spare byte tells a stream longer than the limit from one exactly at it. With max_bytes 100
    // the buffer is 101 bytes, and a 101st byte read fails the call.
    if (used == bytes.size()) bytes.resize(std::min(max_bytes + 1, std::max(MAX_CALL_BYTES / 16, used * 2)));
    // Capping each request at MAX_CALL_BYTES keeps the int32 cast of `room` exact.
    const std::size_t room = std::min(bytes.size() - used, MAX_CALL_BYTES);
    std::int32_t got = 0;
    const v3_result result = calls->read(stream, bytes.data() + used, static_cast<std::int32_t>(room), &got);
    // Some hosts' streams answer false rather than zero bytes at the end.
    if (result == vst3::RESULT_FALSE && got == 0) break;
    if (result != vst3::RESULT_OK || got < 0 || static_cast<std::size_t>(got) > room) return std::nullopt;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used > max_bytes) return std::nullopt;
  }
  bytes.resize(used);
  return bytes;
}

// An empty `bytes` makes no call and succeeds.
bool write_stream(v3_bstream** stream, std::string_view bytes) {
  if (stream == nullptr || *stream == nullptr) return false;
  v3_bstream* calls = v3_cpp_obj(stream);
  while (!bytes.empty()) {
    const std::size_t offered = std::min(bytes.size(), MAX_CALL_BYTES);
    std::int32_t written = 0;
    const v3_result result =
        calls->write(stream, const_cast<char*>(bytes.data()), static_cast<std::int32_t>(offered), &written);
    // A zero-byte write would leave the loop where it was, so it fails instead of spinning.
    if (result != vst3::RESULT_OK || written <= 0 || static_cast<std::size_t>(written) > offered)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace sorto::vst3
