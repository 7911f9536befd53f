/*
 * Writes and reads the plug-in's saved state, and separately the editor window size. The state is
 * a JSON object with a "version" string, a "params" object holding the session revision as {"i32":
 * n} under SESSION_REVISION_KEY, and a "fields" object of string values. Writing sorts the fields
 * by key and emits them through JsonWriter. Reading first streams the text through EnvelopeEvents,
 * which accepts only the exact shape the writer produces. When that scan does not end in Read, the
 * text is parsed with nlohmann::json and checked more loosely: unknown members are ignored, but a
 * version, params, fields or field value of the wrong kind makes the read fail.
 */
#include "sorto/plugin/state_envelope.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "sorto/json_scan.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/plugin/identity.hpp"

namespace sorto {
namespace {

using Json = nlohmann::json;

// A JSON integer within [0, max], or nothing.
std::optional<std::uint32_t> unsigned_in_range(const Json& value, std::uint32_t max) {
  // Non-negative integers can come back as unsigned, so both integer kinds are checked. Floats,
  // strings and other kinds match neither branch and give nullopt. For example, -1 takes the
  // signed branch and fails the >= 0 test, and 5000000000 against a max of 2^32-1 takes the
  // unsigned branch and fails the bound.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= max) return static_cast<std::uint32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= max) return static_cast<std::uint32_t>(number);
  }
  return std::nullopt;
}

// The library ends its input at a NUL byte; JSON allows that byte nowhere, so a text holding
// one is no document, whatever comes before it.
Json parse_document(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
  // With exceptions off and no callback, a syntax error produces a discarded value instead of
  // throwing, so every caller tests is_discarded().
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

// A missing entry, an entry that is not an object, a missing "i32" tag or an out-of-range number
// all leave the revision empty without failing the whole read. The caller has already checked that
// params is an object.
std::optional<std::uint32_t> read_revision_parameter(const Json& params) {
  const auto entry = params.find(SESSION_REVISION_KEY);
  if (entry == params.end() || !entry->is_object()) return std::nullopt;
  const auto tagged = entry->find("i32");
  if (tagged == entry->end()) return std::nullopt;
  return unsigned_in_range(*tagged, SESSION_REVISION_MAX);
}

// The envelope as this plug-in writes it, read straight from the scanner's events. It gives up
// (and the library reads the text) at anything else: a repeated key, an unknown member, a value
// of another kind, a nested value where none belongs.
class EnvelopeEvents final : public json::JsonEvents {
 public:
  // Moves the envelope out, so it is meant to be called once, after scan_json has reported Read.
  StateEnvelope take() { return std::move(envelope_); }

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  // Numbers are only accepted at At::I32; anywhere else revision() returns false and the fast read
  // gives up. An out-of-range number is still accepted but stored as an empty revision, as the
  // library path would store it (for example, -3 gives nullopt).
  bool number_integer(std::int64_t value) override {
    const bool valid = value >= 0 && value <= SESSION_REVISION_MAX;
    return revision(valid ? std::optional(static_cast<std::uint32_t>(value)) : std::nullopt);
  }
  bool number_unsigned(std::uint64_t value) override {
    const bool valid = value <= SESSION_REVISION_MAX;
    return revision(valid ? std::optional(static_cast<std::uint32_t>(value)) : std::nullopt);
  }
  // A float at "i32" empties the revision, which matches unsigned_in_range rejecting non-integers.
  bool number_float(double, std::string_view) override { return revision(std::nullopt); }
  // The version string is checked for position only and not kept. A field value is stored under
  // the key remembered in field_. A string in any other position (for example as the value of
  // "params") ends the fast read.
  bool string(std::string_view value) override {
    if (at_ == At::Version) {
      at_ = At::Root;
      return true;
    }
    if (at_ != At::FieldValue) return false;
    envelope_.fields.emplace(std::move(field_), value);
    at_ = At::Fields;
    return true;
  }
  // Objects may open only at the start or as the value of params, of the revision key, or of
  // fields. A nested object inside a field value falls to the default case and ends the fast read.
  bool start_object(std::size_t) override {
    switch (at_) {
      case At::Start:
        return enter(At::Root);
      case At::ParamsValue:
        return enter(At::Params);
      case At::RevisionValue:
        return enter(At::Revision);
      case At::FieldsValue:
        return enter(At::Fields);
      default:
        return false;
    }
  }
  bool start_array(std::size_t) override { return false; }
  // Root keys go through once(), so each may appear at most once, and any other root key gives up.
  // In params only the revision key is accepted, and in the revision object only "i32".
  bool key(std::string_view name) override {
    switch (at_) {
      case At::Root:
        if (name == "version") return once(seen_version_, At::Version);
        if (name == "params") return once(seen_params_, At::ParamsValue);
        if (name == "fields") return once(seen_fields_, At::FieldsValue);
        return false;
      case At::Params:
        return name == SESSION_REVISION_KEY && once(seen_revision_, At::RevisionValue);
      case At::Revision:
        return name == "i32" && once(seen_i32_, At::I32);
      case At::Fields:
        // A repeated field name gives up, so the library read decides what happens with
        // duplicates.
        if (envelope_.fields.contains(name)) return false;
        field_.assign(name);
        at_ = At::FieldValue;
        return true;
      default:
        return false;
    }
  }
  // Each close returns to the enclosing level, and closing the root moves to Done. Members may be
  // absent: an empty params or revision object closes normally and leaves the revision at its
  // default.
  bool end_object() override {
    switch (at_) {
      case At::Root:
        at_ = At::Done;
        return true;
      case At::Params:
      case At::Fields:
        at_ = At::Root;
        return true;
      case At::Revision:
        at_ = At::Params;
        return true;
      default:
        return false;
    }
  }
  bool end_array() override { return false; }

 private:
  // Where the next event lands: inside an object, or at the value of one of its keys.
  enum class At : std::uint8_t {
    Start,
    Root,
    Version,
    ParamsValue,
    Params,
    RevisionValue,
    Revision,
    I32,
    FieldsValue,
    Fields,
    FieldValue,
    Done
  };

  bool enter(At inside) {
    at_ = inside;
    return true;
  }
  // The seen flag stays set after its value is read, so a key repeated later in the same object
  // still fails.
  bool once(bool& seen, At value) {
    if (seen) return false;
    seen = true;
    at_ = value;
    return true;
  }
  // The number is stored whichever way it was judged, and the state returns to the revision
  // object, which then expects its closing brace.
  bool revision(std::optional<std::uint32_t> value) {
    if (at_ != At::I32) return false;
    envelope_.revision_parameter = value;
    at_ = At::Revision;
    return true;
  }

  StateEnvelope envelope_;
  // Once at Done, every handler's default case returns false, so any event after the root object
  // ends the fast read.
  At at_ = At::Start;
  std::string field_;
  bool seen_version_ = false;
  bool seen_params_ = false;
  bool seen_fields_ = false;
  bool seen_revision_ = false;
  bool seen_i32_ = false;
};

}  // namespace

// Sorting makes the output independent of the order fields arrive in. The reserve is an estimate:
// 128 bytes for the fixed parts plus key, value and 8 per field, plus an eighth for escaping. For
// example, two fields with 3-byte keys and 10-byte values give 128 + 2 × 21 = 170, and 170 + 21 =
// 191 bytes reserved.
std::string write_state_envelope(std::uint32_t revision_parameter, std::vector<PersistedField> fields) {
  std::sort(fields.begin(), fields.end(),
            [](const PersistedField& a, const PersistedField& b) { return a.key < b.key; });
  std::size_t bytes = 128;
  for (const PersistedField& field : fields) bytes += field.key.size() + field.value.size() + 8;

  JsonWriter out;
  out.reserve(bytes + bytes / 8);
  out.begin_object();
  out.key("version");
  out.value(PLUGIN_VERSION);
  out.key("params");
  out.begin_object();
  out.key(SESSION_REVISION_KEY);
  out.begin_object();
  out.key("i32");
  // Widened to a signed 64-bit integer, so the revision is written as a plain JSON integer that
  // both readers accept.
  out.value(static_cast<std::int64_t>(revision_parameter));
  out.end_object();
  out.end_object();
  out.key("fields");
  out.begin_object();
  for (const PersistedField& field : fields) {
    out.key(field.key);
    out.value(field.value);
  }
  out.end_object();
  out.end_object();
  return out.take();
}

std::optional<StateEnvelope> read_state_envelope(std::string_view text) {
  EnvelopeEvents events;
  if (json::scan_json(text, events) == json::ScanEnd::Read) return events.take();

  // Reached for any text the strict scan turned down, including valid JSON with extra members,
  // other member orders handled differently, or duplicates.
  Json document = parse_document(text);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;

  StateEnvelope envelope;
  // A missing version is allowed; only a version that is present and not a string rejects the
  // text. Its value is never kept.
  if (const auto version = document.find("version"); version != document.end() && !version->is_string()) {
    return std::nullopt;
  }
  if (const auto params = document.find("params"); params != document.end()) {
    if (!params->is_object()) return std::nullopt;
    envelope.revision_parameter = read_revision_parameter(*params);
  }
  if (const auto fields = document.find("fields"); fields != document.end()) {
    if (!fields->is_object()) return std::nullopt;
    for (auto field = fields->begin(); field != fields->end(); ++field) {
      if (!field->is_string()) return std::nullopt;
      // The document is a local non-const value, so each string is moved out of it rather than
      // copied into the envelope.
      envelope.fields.emplace(field.key(), std::move(field->get_ref<std::string&>()));
    }
  }
  return envelope;
}

// Produces {"size":[width,height]} with both numbers written unsigned.
std::string write_editor_state(EditorWindowState state) {
  JsonWriter out;
  out.begin_object();
  out.key("size");
  out.begin_array();
  out.value(static_cast<std::uint64_t>(state.width));
  out.value(static_cast<std::uint64_t>(state.height));
  out.end_array();
  out.end_object();
  return out.take();
}

std::optional<EditorWindowState> read_editor_state(std::string_view text) {
  const Json document = parse_document(text);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  const auto size = document.find("size");
  // The size must be an array of exactly two elements. Other members of the object are ignored.
  if (size == document.end() || !size->is_array() || size->size() != 2) return std::nullopt;
  constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
  // Each side must be a JSON integer that fits in uint32. Floats or negative values fail the read.
  const auto width = unsigned_in_range((*size)[0], MAX);
  const auto height = unsigned_in_range((*size)[1], MAX);
  if (!width || !height) return std::nullopt;
  return EditorWindowState{*width, *height};
}

}  // namespace sorto
