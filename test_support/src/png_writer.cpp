/*
 * Writes an 8-bit RGB image as a minimal PNG without a compression library. write_png checks the
 * pixel count and puts a no-filter byte before each row. It wraps the rows in a zlib stream of
 * stored blocks, frames header, data and end as chunks with big-endian length and CRC, and writes
 * the whole buffer in one go.
 */
#include "sorto/testing/png_writer.hpp"

#include <array>
#include <fstream>
#include <string_view>

namespace sorto::testing {
namespace {

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  put32(out, crc32(typed));
}

// A zlib stream of stored (uncompressed) blocks: no compressor needed, the file is just larger.
std::string zlib_stored(std::string_view data) {
  constexpr std::size_t MAX_BLOCK = 65535;
  std::string out = "\x78\x01";
  std::size_t offset = 0;
  // The do-while emits one final block even for empty data; 70000 bytes become blocks of 65535 and
  // 4465, and only the second is flagged last.
  do {
    const std::size_t size = std::min(MAX_BLOCK, data.size() - offset);
    const bool last = offset + size == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(size & 0xFF);
    out += static_cast<char>(size >> 8);
    out += static_cast<char>(~size & 0xFF);
    out += static_cast<char>((~size >> 8) & 0xFF);
    out += data.substr(offset, size);
    offset += size;
  } while (offset < data.size());
  // Adler-32 of the uncompressed data, written big-endian after the last block as the stream's
  // trailer.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : data) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
  // A 2 by 2 image needs exactly 12 bytes; any other size is refused before anything is written.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string rows;
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    rows += '\0';  // filter: none
    rows.append(reinterpret_cast<const char*>(rgb.data()) + y * stride, stride);
  }
  std::string file = "\x89PNG\r\n\x1a\n";
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", zlib_stored(rows));
  put_chunk(file, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

}  // namespace sorto::testing
