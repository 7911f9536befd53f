#include "utf8_repair.hpp"

#include <cstdint>

namespace sorto {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// What a lead byte promises: how many continuation bytes follow, and the range the
// first of them must lie in (narrower after E0, ED, F0 and F4, which rules out overlong
// forms, surrogates and values past U+10FFFF).
struct Lead {
  std::size_t continuations = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};

bool lead_of(std::uint8_t byte, Lead& lead) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    lead = {1, 0x80, 0xBF};
  } else if (byte == 0xE0) {
    lead = {2, 0xA0, 0xBF};
  } else if (byte == 0xED) {
    lead = {2, 0x80, 0x9F};
  } else if (byte >= 0xE1 && byte <= 0xEF) {
    lead = {2, 0x80, 0xBF};
  } else if (byte == 0xF0) {
    lead = {3, 0x90, 0xBF};
  } else if (byte >= 0xF1 && byte <= 0xF3) {
    lead = {3, 0x80, 0xBF};
  } else if (byte == 0xF4) {
    lead = {3, 0x80, 0x8F};
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string repair_utf8(std::string_view bytes, std::size_t max_scalars) {
  std::string out;
  out.reserve(bytes.size() < max_scalars * 4 ? bytes.size() : max_scalars * 4);
  std::size_t at = 0;
  for (std::size_t scalars = 0; at < bytes.size() && scalars < max_scalars; ++scalars) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x80) {
      out += bytes[at++];
      continue;
    }
    Lead lead;
    if (!lead_of(byte, lead)) {
      out += REPLACEMENT;
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    std::size_t matched = 0;
    while (matched < lead.continuations && end < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[end]);
      const std::uint8_t low = matched == 0 ? lead.low : 0x80;
      const std::uint8_t high = matched == 0 ? lead.high : 0xBF;
      if (next < low || next > high) break;
      ++end;
      ++matched;
    }
    // A sequence cut short is replaced as a whole; the byte that broke it starts afresh.
    if (matched == lead.continuations) {
      out.append(bytes.substr(at, end - at));
    } else {
      out += REPLACEMENT;
    }
    at = end;
  }
  return out;
}

}  // namespace sorto
