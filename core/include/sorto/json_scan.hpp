#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorto::json {

// What a JSON parser reports, in document order; the member names are the JSON library's SAX
// events, so one handler serves both. Returning false stops the reading.
class JsonEvents {
 public:
  virtual bool null() = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool number_integer(std::int64_t value) = 0;  // written with a minus
  virtual bool number_unsigned(std::uint64_t value) = 0;
  // A number with a fraction or exponent, or an integer beyond 64 bits, with its literal.
  virtual bool number_float(double value, std::string_view literal) = 0;
  virtual bool string(std::string_view value) = 0;
  virtual bool start_object(std::size_t) = 0;
  virtual bool start_array(std::size_t) = 0;
  virtual bool key(std::string_view name) = 0;
  virtual bool end_object() = 0;
  virtual bool end_array() = 0;

 protected:
  ~JsonEvents() = default;
};

enum class ScanEnd : std::uint8_t {
  Read,      // one JSON value and nothing after it; every event was delivered
  Stopped,   // the handler returned false
  Declined,  // not a document the scanner reads: the library parser must read it
};

// The fast road for well-formed documents: delivers the events the library parser would, in
// the same order and with the same values, without its per-byte bookkeeping. It declines at
// the first thing it does not take (any syntax error, a NUL byte, a \u escape, a number it
// cannot convert exactly); the library parser, run again with a fresh handler, then finds the
// same events and describes the mistake with its position.
ScanEnd scan_json(std::string_view bytes, JsonEvents& events);

}  // namespace sorto::json
