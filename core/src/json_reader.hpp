#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sorto/json_scan.hpp"

namespace sorto {
class JsonWriter;
}

// A strict JSON reader that fills typed records straight from the parser's events, so a
// large document never exists twice in memory. Every object is checked for repeated keys,
// nesting is bounded, and errors name what was wrong and where.
namespace sorto::json {

inline constexpr std::size_t MAX_DEPTH = 128;

enum class ScalarKind : std::uint8_t { Null, Boolean, Integer, BigInteger, Float, String };

struct Scalar {
  ScalarKind kind = ScalarKind::Null;
  bool negative = false;        // Integer and BigInteger
  bool flag = false;            // Boolean
  std::uint64_t magnitude = 0;  // Integer: the absolute value
  double number = 0.0;          // Float and BigInteger: the nearest double
  std::string_view text;        // String: the text. BigInteger: the literal as written
};

class Reader;

// How a value of one type is read (from a scalar, or by opening a container) and written.
struct ValueType {
  void (*scalar)(Reader& reader, void* target, const Scalar& value);
  void (*open)(Reader& reader, void* target, bool object);
  void (*write)(JsonWriter& out, const void* source);
};

// One field of a record, in the written order.
struct Field {
  std::string_view name;
  bool required = false;
  const ValueType* type = nullptr;
  void* (*locate)(void* record) = nullptr;
  const void* (*view)(const void* record) = nullptr;
};

// The element at `index` of a list being read, or null when the list has no room for it.
using ElementAt = void* (*)(void* list, std::uint32_t index);
using SetName = void (*)(void* target, std::size_t index);

// An integer as written for the root object's "version".
struct RootVersion {
  bool integer = false;
  bool negative = false;
  bool big = false;
  std::uint64_t magnitude = 0;
};

struct Outcome {
  std::string error;       // empty when the value was read
  bool malformed = false;  // the text is no single JSON value with distinct keys, whatever it holds
  RootVersion root_version;
};

// Names already used in one object, to find a key given twice.
class KeySet {
 public:
  void clear();
  // False when the key is already there.
  bool insert(std::string_view key);

 private:
  static constexpr std::size_t SMALL = 16;
  std::vector<std::string> small_;
  std::unordered_set<std::string> large_;
};

// The event handler given to the parser. Schema code calls the public functions below
// from its ValueType functions; the parser calls the rest.
class Reader final : public JsonEvents {
 public:
  Reader(std::string_view bytes, const ValueType& root_type, void* root);

  // A value of the wrong kind or range at the current place. The first one is kept; the
  // rest of the document is still checked for syntax and repeated keys.
  void fail(std::string_view what);
  void open_record(std::span<const Field> fields, void* record, bool object);
  // A JSON array whose elements are read one by one; `exact` is the required count, 0 for any.
  void open_list(const ValueType& element, void* list, ElementAt element_at, bool object,
                 std::uint32_t exact = 0);
  // An enumeration written as an object with its name as the only key and null as value.
  void open_name(std::span<const std::string_view> names, void* target, SetName set_name, bool object);

  Outcome outcome() const;
  // A byte after the value that the parser took for the end of the input.
  void unexpected_byte(std::size_t offset);

  // Parser events.
  bool null() override;
  bool boolean(bool flag) override;
  bool number_integer(std::int64_t number) override;
  bool number_unsigned(std::uint64_t number) override;
  bool number_float(double number, std::string_view literal) override;
  bool string(std::string_view text) override;
  template <class Binary>
  bool binary(Binary&) {
    return false;
  }
  bool start_object(std::size_t) override;
  bool start_array(std::size_t) override;
  bool key(std::string_view name) override;
  bool end_object() override;
  bool end_array() override;
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& problem) {
    return syntax_error(position, token, problem.what());
  }

 private:
  enum class FrameKind : std::uint8_t { Record, List, Name, Skip };

  struct Frame {
    FrameKind kind = FrameKind::Skip;
    bool object = false;
    void* target = nullptr;
    std::span<const Field> fields;            // Record
    const ValueType* element = nullptr;       // List
    ElementAt element_at = nullptr;           // List
    std::uint32_t exact = 0;                  // List
    std::span<const std::string_view> names;  // Name
    SetName set_name = nullptr;               // Name
    std::uint32_t count = 0;                  // members or elements begun
    std::uint32_t seen = 0;                   // Record: fields present
    int field = -1;                           // Record: field of the current member. Name: the name
    std::string key;                          // the current member's key, when it is no field
    KeySet keys;                              // keys that are no field, for repeats
  };

  struct Slot {
    const ValueType* type = nullptr;
    void* target = nullptr;
  };

  Frame& push(FrameKind kind, bool object, void* target);
  Frame& top() { return frames_[depth_ - 1]; }
  Slot begin_value();
  bool value(const Scalar& scalar);
  bool start(bool object);
  bool end();
  void finish(Frame& frame);
  void fail_at(std::size_t depth, std::string_view what);
  bool stop(std::size_t depth, std::string_view what);
  bool syntax_error(std::size_t position, std::string_view token, std::string_view library_text);
  std::string path(std::size_t depth) const;
  std::string_view current_key(const Frame& frame) const;

  static void name_value(Reader& reader, void* frame, const Scalar& value);
  static void name_container(Reader& reader, void* frame, bool object);
  static constexpr ValueType NAME_VALUE = {&Reader::name_value, &Reader::name_container, nullptr};

  std::string_view bytes_;
  Slot root_;
  bool root_begun_ = false;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  bool failed_ = false;
  std::string error_;
  bool malformed_ = false;
  RootVersion root_version_;
};

// One JSON value with nothing but white space after it, read into `root`.
Outcome read_json(std::string_view bytes, const ValueType& root_type, void* root);

// Text as it appears inside a message: cut after 40 characters.
std::string shortened(std::string_view text);
// A key or name as it appears inside a message: quoted, escaped and shortened.
std::string in_quotes(std::string_view text);

}  // namespace sorto::json
