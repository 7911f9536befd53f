#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace sorto {

namespace detail {
std::string to_text(std::string_view value);
std::string to_text(std::int64_t value);
std::string to_text(std::uint64_t value);
std::string fill_message(std::string_view pattern, const std::string* values, std::size_t count);

template <class T>
std::string any_to_text(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return to_text(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return to_text(static_cast<std::uint64_t>(value));
  } else {
    return to_text(std::string_view(value));
  }
}
}  // namespace detail

// Fills each "{}" of a message text with the next value, in order.
// fill("A storyboard holds {} blocks.", 32) gives "A storyboard holds 32 blocks."
template <class... Args>
std::string fill(std::string_view pattern, const Args&... args) {
  const std::string values[] = {detail::any_to_text(args)..., std::string()};
  return detail::fill_message(pattern, values, sizeof...(Args));
}

// Unicode helpers for names: well-formed UTF-8 is assumed (the JSON reader and the
// MIDI reader only hand over well-formed text).
std::size_t count_scalars(std::string_view utf8);
// The first `count` Unicode scalar values of the text.
std::string_view first_scalars(std::string_view utf8, std::size_t count);
// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace sorto
