#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sorto/phrase.hpp"

namespace sorto {

// Compact JSON text, written by hand so that key order, number forms and string escapes
// are exactly the session document's.
class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(bool flag);
  void value(std::int64_t number);
  void value(std::uint64_t number);
  void value(int number) { value(static_cast<std::int64_t>(number)); }
  void value(unsigned number) { value(static_cast<std::uint64_t>(number)); }
  // Shortest text that reads back to the same double, always with a fraction or exponent.
  void tempo(double number);
  void null();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
};

// Only '"', '\\' and U+0000..U+001F are escaped; everything else is copied as it is.
void append_json_string(std::string& out, std::string_view text);
std::string format_tempo(double number);

// A note and a phrase as the session document writes them, from its field tables.
void write_note(JsonWriter& out, const Note& note);
void write_phrase(JsonWriter& out, const Phrase& phrase);

}  // namespace sorto
