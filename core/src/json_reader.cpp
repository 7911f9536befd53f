/*
 * Reads one JSON document straight into typed targets. Reader takes the parser's events and keeps
 * a stack of frames, one per open object or array. Each value first claims a slot in the top
 * frame, and the schema's ValueType functions then store a scalar or open a nested Record, List or
 * Name frame; anything unclaimed gets a Skip frame, so its contents are still checked. A wrong
 * value marks the read failed but parsing goes on to find syntax errors and repeated keys, while
 * those, or nesting too deep, stop it. read_json tries scan_json first and falls back to the
 * library's SAX parser with a fresh Reader.
 */
#include "json_reader.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "sorto/json_scan.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/text.hpp"

namespace sorto::json {

namespace {

// Long keys, literals and paths are cut in messages: the status line is one line.
constexpr std::size_t QUOTED_SCALARS = 40;
// A longer path keeps its first and last six steps around an ellipsis.
constexpr std::size_t MAX_PATH_STEPS = 12;

std::string unreadable(std::string_view what, std::string_view where) {
  return fill("The session file could not be read: {} at {}.", what, where);
}

bool is_plain_key(std::string_view key) {
  // Identifier-shaped keys follow a dot in paths; an empty key or one starting with a digit is
  // shown bracketed and quoted instead.
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

struct LineColumn {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Columns count Unicode scalar values, so they match what a text editor shows.
LineColumn line_column(std::string_view bytes, std::size_t offset) {
  LineColumn at;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // A newline resets the column; bytes of the form 10xxxxxx continue a UTF-8 sequence and leave
    // it alone.
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

std::string describe_byte(unsigned char byte) {
  // Visible ASCII is quoted; space, control and other bytes are shown in hex, a tab as byte 0x09.
  if (byte > ' ' && byte < 0x7F) return fill("'{}'", std::string(1, static_cast<char>(byte)));
  static constexpr char HEX[] = "0123456789ABCDEF";
  return std::string("byte 0x") + HEX[byte >> 4] + HEX[byte & 0x0F];
}

// The library's own texts never reach users; they only tell which mistake it was.
std::string syntax_problem(std::string_view bytes, std::size_t offset, std::string_view library_text,
                           std::string_view token) {
  // An offset at or past the end means the input ran out.
  if (offset >= bytes.size()) return "invalid JSON (unexpected end of input)";
  // Phrases are tried in order and the first found picks the message; an unrecognised one falls
  // back to naming the byte at the offset.
  const auto says = [&](std::string_view part) { return library_text.find(part) != std::string_view::npos; };
  if (says("ill-formed UTF-8")) return "invalid UTF-8 in a string";
  if (says("control character")) return "a control character in a string that is not escaped";
  if (says("surrogate") || says("\\u")) return "an invalid \\u escape in a string";
  if (says("after backslash")) return "an invalid escape in a string";
  if (says("number overflow")) return fill("the number {} is too large", shortened(token));
  if (says("invalid number")) return "an invalid number";
  return fill("invalid JSON (unexpected {})", describe_byte(static_cast<unsigned char>(bytes[offset])));
}

}  // namespace

std::string shortened(std::string_view text) {
  const std::string_view head = first_scalars(text, QUOTED_SCALARS);
  std::string out(head);
  // The ellipsis is added only when first_scalars cut something off.
  if (head.size() < text.size()) out += "\u2026";
  return out;
}

std::string in_quotes(std::string_view text) {
  std::string out;
  append_json_string(out, shortened(text));
  return out;
}

void KeySet::clear() {
  small_.clear();
  large_.clear();
}

bool KeySet::insert(std::string_view key) {
  // Up to SMALL keys are compared one by one; the first new key past that moves them all into the
  // hash set, which serves the object until clear.
  if (large_.empty()) {
    if (std::find(small_.begin(), small_.end(), key) != small_.end()) return false;
    if (small_.size() < SMALL) {
      small_.emplace_back(key);
      return true;
    }
    // Hostile documents may hold huge objects; past a few keys, look them up by hash.
    for (std::string& known : small_) large_.insert(std::move(known));
    small_.clear();
  }
  return large_.emplace(key).second;
}

Reader::Reader(std::string_view bytes, const ValueType& root_type, void* root)
    : bytes_(bytes), root_{&root_type, root} {
  // Room for the deepest nesting, so the list never reallocates and a frame stays where it is
  // while deeper ones come and go; frames are built only as deep as the document goes.
  frames_.reserve(MAX_DEPTH + 1);
}

// Reports at the current depth, so the path names the member being read.
void Reader::fail(std::string_view what) { fail_at(depth_, what); }

void Reader::fail_at(std::size_t depth, std::string_view what) {
  // Setting failed_ also makes begin_value hand out empty slots, so nothing more is stored while
  // the parse goes on.
  if (failed_) return;
  failed_ = true;
  error_ = unreadable(what, path(depth));
}

bool Reader::stop(std::size_t depth, std::string_view what) {
  // Replaces any earlier value error, since a malformed text outranks a wrong value; returning
  // false ends the parse.
  error_ = unreadable(what, path(depth));
  malformed_ = true;
  return false;
}

Outcome Reader::outcome() const { return Outcome{error_, malformed_, root_version_}; }

// syntax_error subtracts one from its position, so offset + 1 points back at this byte; with no
// library text the message names it.
void Reader::unexpected_byte(std::size_t offset) { syntax_error(offset + 1, {}, {}); }

Reader::Frame& Reader::push(FrameKind kind, bool object, void* target) {
  // Frames above depth_ stay alive for reuse of their strings and key sets, so each member below
  // is reset from a previous sibling's state.
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.kind = kind;
  frame.object = object;
  frame.target = target;
  frame.fields = {};
  frame.element = nullptr;
  frame.element_at = nullptr;
  frame.exact = 0;
  frame.names = {};
  frame.set_name = nullptr;
  frame.count = 0;
  frame.seen = 0;
  frame.field = -1;
  frame.key.clear();
  frame.keys.clear();
  return frame;
}

void Reader::open_record(std::span<const Field> fields, void* record, bool object) {
  // A record is read from an object by keys, or from an array by field position.
  Frame& frame = push(FrameKind::Record, object, record);
  frame.fields = fields;
}

void Reader::open_list(const ValueType& element, void* list, ElementAt element_at, bool object,
                       std::uint32_t exact) {
  // No frame is pushed on a kind mismatch; start then pushes a Skip frame in its place.
  if (object) {
    fail("expected an array");
    return;
  }
  Frame& frame = push(FrameKind::List, false, list);
  frame.element = &element;
  frame.element_at = element_at;
  frame.exact = exact;
}

void Reader::open_name(std::span<const std::string_view> names, void* target, SetName set_name, bool object) {
  if (!object) {
    fail("expected a string");
    return;
  }
  Frame& frame = push(FrameKind::Name, true, target);
  frame.names = names;
  frame.set_name = set_name;
}

void Reader::name_value(Reader& reader, void* frame_address, const Scalar& value) {
  // The Name frame passed its own address as the slot target, which the reserved frame list keeps
  // valid; field is the index of the key found.
  const Frame& frame = *static_cast<const Frame*>(frame_address);
  if (value.kind != ScalarKind::Null) {
    reader.fail("expected null");
    return;
  }
  frame.set_name(frame.target, static_cast<std::size_t>(frame.field));
}

// An object or array as the value is wrong; with no frame pushed, start skips it.
void Reader::name_container(Reader& reader, void*, bool) { reader.fail("expected null"); }

std::string_view Reader::current_key(const Frame& frame) const {
  // A known field names its member; other keys, in any frame kind, come from the stored copy.
  if (frame.kind == FrameKind::Record && frame.field >= 0) return frame.fields[frame.field].name;
  return frame.key;
}

std::string Reader::path(std::size_t depth) const {
  if (depth == 0) return "the top level";
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) {
    // A deep path keeps its first and last steps.
    if (depth > MAX_PATH_STEPS && i == MAX_PATH_STEPS / 2) {
      out += "\u2026";
      // For depth 20 this shows steps 0 to 5, the ellipsis, then steps 14 to 19.
      i = depth - MAX_PATH_STEPS / 2;
    }
    const Frame& frame = frames_[i];
    if (!frame.object) {
      // count rose when the element began, so count − 1 is its index, as in "[2]"; array-form
      // records show indices too.
      out += fill("[{}]", frame.count - 1);
      continue;
    }
    const std::string_view key = current_key(frame);
    if (is_plain_key(key)) {
      if (!out.empty()) out += '.';
      out += key;
    } else {
      out += '[';
      out += in_quotes(key);
      out += ']';
    }
  }
  return out;
}

Reader::Slot Reader::begin_value() {
  if (depth_ == 0) {
    // The root slot is handed out once; a later top-level value is stored nowhere.
    if (root_begun_) return {};
    root_begun_ = true;
    return root_;
  }
  Frame& frame = top();
  // count rises even after a failure, so paths and closing checks keep the right positions.
  const std::uint32_t index = frame.count++;
  if (failed_) return {};
  switch (frame.kind) {
    case FrameKind::Record: {
      int field = frame.field;
      if (!frame.object) {
        if (index >= frame.fields.size()) return {};  // reported when the array ends
        // In an array-form record the index is the field, marked seen for the required-field
        // check.
        field = static_cast<int>(index);
        frame.seen |= 1u << index;
      }
      // -1 means the key matched no field: the value is read but stored nowhere.
      if (field < 0) return {};
      const Field& known = frame.fields[field];
      return {known.type, known.locate(frame.target)};
    }
    case FrameKind::List: {
      void* element = frame.element_at(frame.target, index);
      if (element == nullptr) return {};  // reported when the array ends
      return {frame.element, element};
    }
    case FrameKind::Name:
      if (frame.field < 0) return {};
      return {&NAME_VALUE, &frame};
    case FrameKind::Skip:
      return {};
  }
  return {};
}

bool Reader::value(const Scalar& scalar) {
  // Noted before any type check and even after a failure, so the caller learns the version whether
  // or not the rest could be read.
  if (depth_ == 1 && frames_[0].object && current_key(frames_[0]) == "version") {
    const bool integer = scalar.kind == ScalarKind::Integer || scalar.kind == ScalarKind::BigInteger;
    root_version_ =
        RootVersion{integer, scalar.negative, scalar.kind == ScalarKind::BigInteger, scalar.magnitude};
  }
  const Slot slot = begin_value();
  if (slot.type != nullptr) slot.type->scalar(*this, slot.target, scalar);
  return true;
}

bool Reader::start(bool object) {
  const Slot slot = begin_value();
  // Checked after begin_value so the path counts this container.
  if (depth_ >= MAX_DEPTH)
    return stop(depth_, fill("the values are nested more than {} levels deep", MAX_DEPTH));
  const std::size_t before = depth_;
  if (slot.type != nullptr) slot.type->open(*this, slot.target, object);
  // When nothing opened a frame, a Skip frame still pairs with the coming end, keeping depth_
  // balanced.
  if (depth_ == before) push(FrameKind::Skip, object, nullptr);
  return true;
}

bool Reader::end() {
  Frame& frame = top();
  // Only the first value error is reported, so the closing checks are skipped once failed.
  if (!failed_) finish(frame);
  --depth_;
  return true;
}

void Reader::finish(Frame& frame) {
  const std::size_t here = depth_ - 1;
  switch (frame.kind) {
    case FrameKind::Record:
      // Only the array form can overrun, with one element per field.
      if (!frame.object && frame.count > frame.fields.size()) {
        fail_at(here,
                fill("an array of {} values is longer than the {} fields", frame.count, frame.fields.size()));
        return;
      }
      for (std::size_t i = 0; i < frame.fields.size(); ++i) {
        // seen is a 32-bit mask, one bit per field; the first missing required field in field
        // order is named.
        if (frame.fields[i].required && (frame.seen & (1u << i)) == 0) {
          fail_at(here, fill("{} is missing", in_quotes(frame.fields[i].name)));
          return;
        }
      }
      return;
    case FrameKind::List:
      // With exact 3, an array of 2 or 4 elements fails here.
      if (frame.exact != 0 && frame.count != frame.exact) {
        fail_at(here, fill("expected an array of exactly {} values, found {}", frame.exact, frame.count));
      }
      return;
    case FrameKind::Name:
      // count stays 0 only for an object with no key at all.
      if (frame.count == 0) fail_at(here, "expected an object with exactly one key");
      return;
    case FrameKind::Skip:
      return;
  }
}

bool Reader::key(std::string_view name) {
  Frame& frame = top();
  const std::size_t here = depth_ - 1;
  if (frame.kind == FrameKind::Record) {
    frame.field = -1;
    // Keys usually come in the written order, so try that place first.
    const std::size_t guess = frame.count;
    std::size_t found = frame.fields.size();
    // count is the number of members begun so far, so the third key tries fields[2] first.
    if (guess < found && frame.fields[guess].name == name) {
      found = guess;
    } else {
      for (std::size_t i = 0; i < frame.fields.size(); ++i) {
        if (frame.fields[i].name == name) {
          found = i;
          break;
        }
      }
    }
    if (found < frame.fields.size()) {
      // A known field given twice is malformed and stops the parse at once.
      if ((frame.seen & (1u << found)) != 0)
        return stop(here, fill("the key {} appears twice", in_quotes(name)));
      frame.seen |= 1u << found;
      frame.field = static_cast<int>(found);
      return true;
    }
  }
  // Keys that match no field, in Skip frames too, are checked for repeats, so ignored objects
  // still need distinct keys.
  if (!frame.keys.insert(name)) return stop(here, fill("the key {} appears twice", in_quotes(name)));
  frame.key = name;
  if (frame.kind == FrameKind::Name && !failed_) {
    // A key comes before its value begins, so count is still 0 at the first key and raised at any
    // later one.
    if (frame.count > 0) {
      fail_at(here, "expected an object with exactly one key");
    } else {
      const auto known = std::find(frame.names.begin(), frame.names.end(), name);
      if (known == frame.names.end()) {
        fail_at(here, fill("unknown name {}", in_quotes(name)));
      } else {
        frame.field = static_cast<int>(known - frame.names.begin());
      }
    }
  }
  return true;
}

bool Reader::null() { return value(Scalar{}); }

bool Reader::boolean(bool flag) {
  Scalar scalar;
  scalar.kind = ScalarKind::Boolean;
  scalar.flag = flag;
  return value(scalar);
}

bool Reader::number_integer(std::int64_t number) {
  Scalar scalar;
  scalar.kind = ScalarKind::Integer;
  scalar.negative = number < 0;
  // Negating in unsigned arithmetic keeps the smallest int64 exact: -9223372036854775808 gives
  // magnitude 9223372036854775808.
  scalar.magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  return value(scalar);
}

bool Reader::number_unsigned(std::uint64_t number) {
  Scalar scalar;
  scalar.kind = ScalarKind::Integer;
  scalar.magnitude = number;
  return value(scalar);
}

// Integer literals too large for 64 bits arrive here too; they stay integers so that the
// reader calls them out of range rather than of the wrong kind.
bool Reader::number_float(double number, std::string_view literal) {
  Scalar scalar;
  // A literal without '.', 'e' or 'E' is integral: 18446744073709551616 becomes a BigInteger, 1e3
  // a Float.
  const bool integer = literal.find_first_of(".eE") == std::string_view::npos;
  scalar.kind = integer ? ScalarKind::BigInteger : ScalarKind::Float;
  scalar.negative = integer && literal.starts_with('-');
  scalar.number = number;
  scalar.text = literal;
  return value(scalar);
}

bool Reader::string(std::string_view text) {
  Scalar scalar;
  scalar.kind = ScalarKind::String;
  scalar.text = text;
  return value(scalar);
}

// The size hints are unused; the frames track each container.
bool Reader::start_object(std::size_t) { return start(true); }
bool Reader::start_array(std::size_t) { return start(false); }
bool Reader::end_object() { return end(); }
bool Reader::end_array() { return end(); }

bool Reader::syntax_error(std::size_t position, std::string_view token, std::string_view library_text) {
  // The position counts the byte that stopped the parser, or the whole of a number too
  // large to read, which is better shown where it starts.
  const bool overflow = library_text.find("number overflow") != std::string_view::npos;
  std::size_t offset = position > 0 ? position - 1 : 0;
  // A 20-character number token ending at position 25 is reported from offset 5 rather than 24.
  if (overflow && position >= token.size()) offset = position - token.size();
  const LineColumn at = line_column(bytes_, offset);
  error_ = fill("The session file could not be read: {} at line {}, column {}.",
                syntax_problem(bytes_, offset, library_text, token), at.line, at.column);
  // Like stop, this replaces any earlier value error, and returning false ends the parse.
  malformed_ = true;
  return false;
}

Outcome read_json(std::string_view bytes, const ValueType& root_type, void* root) {
  // The library would skip a byte order mark silently; a document is JSON and nothing else.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return Outcome{
        "The session file could not be read: invalid JSON (unexpected byte order mark) at line 1, column 1.",
        true,
        {}};
  }
  {
    // Scoped so the fallback below begins with no frames, no error and no root version carried
    // over.
    Reader reader(bytes, root_type, root);
    if (scan_json(bytes, reader) != ScanEnd::Declined) return reader.outcome();
  }
  // A mistake, or a form the scanner leaves alone: the library parser reads it from the start
  // and says what is wrong where. Values the scanner already stored are stored again.
  Reader reader(bytes, root_type, root);
  const bool parsed = nlohmann::json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &reader);
  // The library's lexer ends the input at a NUL byte. Inside a string or before the value is
  // complete that is already an error; after it, the byte is as wrong as any other.
  if (const std::size_t nul = bytes.find('\0'); parsed && nul != std::string_view::npos) {
    // Reported only after an otherwise successful parse, at the NUL's own offset, naming byte
    // 0x00.
    reader.unexpected_byte(nul);
  }
  return reader.outcome();
}

}  // namespace sorto::json
