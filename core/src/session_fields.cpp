/*
 * Maps session records to JSON and back through one table of Field entries per record type. For
 * each kind of value, Codec<T> supplies three functions: read from a scalar, read when the reader
 * meets an object or array, and write. VALUE_TYPE<T> wraps these as type-erased function pointers
 * for the Reader. field<> builds a Field from a member pointer, with accessors to reach that
 * member inside a record. Reading hands a record's table to the reader, while writing walks the
 * same table in order, so one table drives both directions.
 */
#include "session_fields.hpp"

#include <array>
#include <concepts>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "json_reader.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/text.hpp"

namespace sorto::json {

namespace {

// Empty tag that selects the fields_of or names_of overload by type, with no value of that type
// needed.
template <class T>
struct Tag {};

// The field tables come further down; the value types below only need to name them.
std::span<const Field> fields_of(Tag<Meter>);
std::span<const Field> fields_of(Tag<Note>);
std::span<const Field> fields_of(Tag<Phrase>);
std::span<const Field> fields_of(Tag<Settings>);
std::span<const Field> fields_of(Tag<Motif>);
std::span<const Field> fields_of(Tag<Candidate>);
std::span<const Field> fields_of(Tag<Block>);
std::span<const Field> fields_of(Tag<HarmonySpan>);
std::span<const Field> fields_of(Tag<Harmony>);
std::span<const Field> fields_of(Tag<CurvePoint>);
std::span<const Field> fields_of(Tag<ControllerCurve>);
std::span<const Field> fields_of(Tag<VoiceProfile>);
std::span<const Field> fields_of(Tag<PerformanceSettings>);
std::span<const Field> fields_of(Tag<Current>);
std::span<const Field> fields_of(Tag<LegacySettings>);
std::span<const Field> fields_of(Tag<Gesture>);
std::span<const Field> fields_of(Tag<LegacySession>);

// An enumerator is read as its index in its name table, so each table's order must follow the
// enumeration's order.
std::span<const std::string_view> names_of(Tag<Scale>) { return SCALE_NAMES; }
std::span<const std::string_view> names_of(Tag<Ending>) { return ENDING_NAMES; }
std::span<const std::string_view> names_of(Tag<Audition>) { return AUDITION_NAMES; }
std::span<const std::string_view> names_of(Tag<Role>) { return ROLE_NAMES; }
std::span<const std::string_view> names_of(Tag<Join>) { return JOIN_NAMES; }
std::span<const std::string_view> names_of(Tag<RoleMode>) { return ROLE_MODE_NAMES; }
std::span<const std::string_view> names_of(Tag<Strategy>) { return STRATEGY_NAMES; }

// Excludes bool, so bool takes its own codec rather than the integer one.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;
// Matches every type that has a fields_of overload; Enumeration also needs names_of, so an enum
// with no name table matches neither concept.
template <class T>
concept Record = requires {
  fields_of(Tag<T>{});
};
template <class T>
concept Enumeration = std::is_enum_v<T> && requires {
  names_of(Tag<T>{});
};

// Checks sign and magnitude apart from each other. A signed type allows one more on the negative
// side: for an 8-bit signed type, -128 fits (magnitude 128 is at most 127 + 1), but 128 does not.
template <Integer T>
bool fits(bool negative, std::uint64_t magnitude) {
  if constexpr (std::is_unsigned_v<T>) {
    return !negative && magnitude <= std::numeric_limits<T>::max();
  } else {
    const auto high = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    return negative ? magnitude <= high + 1 : magnitude <= high;
  }
}

// How each kind of field is read from a scalar or from a container, and how it is written.
template <class T>
struct Codec;

// The void pointers must point at a T; the lambdas cast straight back. The bool passed to open
// tells an object from an array.
template <class T>
inline constexpr ValueType VALUE_TYPE = {
    [](Reader& reader, void* target, const Scalar& value) {
      Codec<T>::scalar(reader, *static_cast<T*>(target), value);
    },
    [](Reader& reader, void* target, bool object) {
      Codec<T>::open(reader, *static_cast<T*>(target), object);
    },
    [](JsonWriter& out, const void* source) { Codec<T>::write(out, *static_cast<const T*>(source)); },
};

template <Integer T>
struct Codec<T> {
  static void scalar(Reader& reader, T& out, const Scalar& value) {
    // Example with a 16-bit signed type: -32768 fits. Then 0 - 32768 wraps in 64 bits, and the
    // narrowing cast gives -32768.
    if (value.kind == ScalarKind::Integer) {
      if (fits<T>(value.negative, value.magnitude)) {
        // Two's complement wrap of the magnitude gives the negative values.
        out = static_cast<T>(value.negative ? 0 - value.magnitude : value.magnitude);
      } else {
        out_of_range(reader, fill(value.negative ? "-{}" : "{}", value.magnitude));
      }
    } else if (value.kind == ScalarKind::BigInteger) {
      // A BigInteger is beyond 64 bits, so it can never fit; its text is shortened for the
      // message.
      out_of_range(reader, shortened(value.text));
    } else {
      // Every other kind fails here, Float included.
      reader.fail("expected an integer");
    }
  }
  static void open(Reader& reader, T&, bool) { reader.fail("expected an integer"); }
  static void write(JsonWriter& out, T number) {
    if constexpr (std::is_unsigned_v<T>) {
      // Widened to 64 bits of the same signedness before writing.
      out.value(std::uint64_t{number});
    } else {
      out.value(std::int64_t{number});
    }
  }
  static void out_of_range(Reader& reader, std::string_view literal) {
    reader.fail(fill("the value {} is out of range {} to {}", literal, std::numeric_limits<T>::min(),
                     std::numeric_limits<T>::max()));
  }
};

template <>
struct Codec<bool> {
  static void scalar(Reader& reader, bool& out, const Scalar& value) {
    if (value.kind == ScalarKind::Boolean) {
      out = value.flag;
    } else {
      reader.fail("expected true or false");
    }
  }
  static void open(Reader& reader, bool&, bool) { reader.fail("expected true or false"); }
  static void write(JsonWriter& out, bool flag) { out.value(flag); }
};

template <>
struct Codec<double> {
  static void scalar(Reader& reader, double& out, const Scalar& value) {
    if (value.kind == ScalarKind::Integer) {
      // Integers above 2^53 are rounded to the nearest double.
      const auto magnitude = static_cast<double>(value.magnitude);
      out = value.negative ? -magnitude : magnitude;
    } else if (value.kind == ScalarKind::Float || value.kind == ScalarKind::BigInteger) {
      out = value.number;
    } else {
      reader.fail("expected a number");
    }
  }
  static void open(Reader& reader, double&, bool) { reader.fail("expected a number"); }
  // The only number of this kind in a session is its tempo.
  static void write(JsonWriter& out, double number) { out.tempo(number); }
};

template <>
struct Codec<std::string> {
  static void scalar(Reader& reader, std::string& out, const Scalar& value) {
    if (value.kind == ScalarKind::String) {
      out.assign(value.text);
    } else {
      reader.fail("expected a string");
    }
  }
  static void open(Reader& reader, std::string&, bool) { reader.fail("expected a string"); }
  static void write(JsonWriter& out, const std::string& text) { out.value(text); }
};

// An enumeration is its name, or an object whose one key is the name with null as value.
template <Enumeration E>
struct Codec<E> {
  // Names must match exactly. The matching position in the table becomes the value.
  static void scalar(Reader& reader, E& out, const Scalar& value) {
    if (value.kind != ScalarKind::String) {
      reader.fail("expected a string");
      return;
    }
    const std::span<const std::string_view> names = names_of(Tag<E>{});
    for (std::size_t index = 0; index < names.size(); ++index) {
      if (names[index] == value.text) {
        out = static_cast<E>(index);
        return;
      }
    }
    reader.fail(fill("unknown name {}", in_quotes(value.text)));
  }
  // The object form is parsed by the reader against the same name table; the lambda stores the
  // index it finds.
  static void open(Reader& reader, E& out, bool object) {
    reader.open_name(
        names_of(Tag<E>{}), &out,
        [](void* target, std::size_t index) { *static_cast<E*>(target) = static_cast<E>(index); }, object);
  }
  // Written as its name.
  static void write(JsonWriter& out, E value) {
    // The enumerator must be a valid index into its name table.
    out.value(names_of(Tag<E>{})[static_cast<std::size_t>(value)]);
  }
};

template <Record R>
struct Codec<R> {
  // A record given as a scalar is always an error.
  static void scalar(Reader& reader, R&, const Scalar&) { reader.fail("expected an object or an array"); }
  static void open(Reader& reader, R& out, bool object) {
    // Only the keys found in the document are written into the record; fields whose keys are
    // absent keep their current values.
    reader.open_record(fields_of(Tag<R>{}), &out, object);
  }
  // Every field in the table is written, optional ones included, in table order, through the
  // field's const accessor.
  static void write(JsonWriter& out, const R& record) {
    out.begin_object();
    for (const Field& field : fields_of(Tag<R>{})) {
      out.key(field.name);
      field.type->write(out, field.view(&record));
    }
    out.end_object();
  }
};

template <class List>
void write_list(JsonWriter& out, const List& list) {
  out.begin_array();
  // Each element is written with the codec of its own decayed type.
  for (const auto& element : list) Codec<std::decay_t<decltype(element)>>::write(out, element);
  out.end_array();
}

template <class T>
struct Codec<std::vector<T>> {
  static void scalar(Reader& reader, std::vector<T>&, const Scalar&) { reader.fail("expected an array"); }
  static void open(Reader& reader, std::vector<T>& out, bool object) {
    // Cleared first, so a read replaces the list rather than adding to it.
    out.clear();
    reader.open_list(
        VALUE_TYPE<T>, &out,
        [](void* list, std::uint32_t) -> void* {
          // Each element starts default-constructed. The pointer stays valid only until a later
          // emplace_back reallocates the vector.
          return &static_cast<std::vector<T>*>(list)->emplace_back();
        },
        object);
  }
  static void write(JsonWriter& out, const std::vector<T>& list) { write_list(out, list); }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static void scalar(Reader& reader, std::array<T, N>&, const Scalar&) { reader.fail("expected an array"); }
  // The array is not cleared: elements past those in the document keep their previous values.
  // Indexes at or beyond N get nullptr, and N is also passed to the reader as the count.
  static void open(Reader& reader, std::array<T, N>& out, bool object) {
    reader.open_list(
        VALUE_TYPE<T>, &out,
        [](void* list, std::uint32_t index) -> void* {
          return index < N ? &(*static_cast<std::array<T, N>*>(list))[index] : nullptr;
        },
        object, static_cast<std::uint32_t>(N));
  }
  static void write(JsonWriter& out, const std::array<T, N>& list) { write_list(out, list); }
};

// The legacy "source" and "accepted": a phrase, or null for none.
template <Record R>
struct Codec<std::optional<R>> {
  // Null clears the value; any other scalar fails.
  static void scalar(Reader& reader, std::optional<R>& out, const Scalar& value) {
    if (value.kind == ScalarKind::Null) {
      out.reset();
    } else {
      reader.fail("expected an object, an array or null");
    }
  }
  static void open(Reader& reader, std::optional<R>& out, bool object) {
    // emplace replaces any existing value with a fresh default R before it is read.
    Codec<R>::open(reader, out.emplace(), object);
  }
  static void write(JsonWriter& out, const std::optional<R>& value) {
    if (value) {
      Codec<R>::write(out, *value);
    } else {
      out.null();
    }
  }
};

// Splits a pointer-to-member type into its class and its member type, so field<> can take a single
// template argument.
template <class Member>
struct MemberOf;
template <class Class_, class Type_>
struct MemberOf<Type_ Class_::*> {
  using Class = Class_;
  using Type = Type_;
};

// A constexpr function, so the tables below are constant data. It returns a Field whose mutable
// accessor is used for reading and whose const accessor is used for writing.
template <auto Member>
constexpr Field field(std::string_view name, bool required) {
  using Traits = MemberOf<decltype(Member)>;
  return Field{
      name,
      required,
      &VALUE_TYPE<typename Traits::Type>,
      [](void* record) -> void* { return &(static_cast<typename Traits::Class*>(record)->*Member); },
      [](const void* record) -> const void* {
        return &(static_cast<const typename Traits::Class*>(record)->*Member);
      },
  };
}
template <auto Member>
constexpr Field required_field(std::string_view name) {
  return field<Member>(name, true);
}
template <auto Member>
constexpr Field optional_field(std::string_view name) {
  return field<Member>(name, false);
}

// The order of entries in each table is the order of keys when written.
constexpr Field METER_FIELDS[] = {
    required_field<&Meter::beats>("beats"),
    required_field<&Meter::unit>("unit"),
};

// locked is required, but the two partial locks are optional.
constexpr Field NOTE_FIELDS[] = {
    required_field<&Note::start>("start"),
    required_field<&Note::duration>("duration"),
    required_field<&Note::pitch>("pitch"),
    required_field<&Note::velocity>("velocity"),
    required_field<&Note::locked>("locked"),
    optional_field<&Note::pitch_locked>("pitch_locked"),
    optional_field<&Note::rhythm_locked>("rhythm_locked"),
};

constexpr Field PHRASE_FIELDS[] = {
    required_field<&Phrase::notes>("notes"),
    required_field<&Phrase::length>("length"),
};

// Every settings key is optional, so each can fall back to the value already in the record.
constexpr Field SETTINGS_FIELDS[] = {
    optional_field<&Settings::root>("root"),
    optional_field<&Settings::scale>("scale"),
    optional_field<&Settings::meter>("meter"),
    optional_field<&Settings::variation>("variation"),
    optional_field<&Settings::preserve_rhythm>("preserve_rhythm"),
    optional_field<&Settings::preserve_contour>("preserve_contour"),
    optional_field<&Settings::ending>("ending"),
    optional_field<&Settings::low>("low"),
    optional_field<&Settings::high>("high"),
    optional_field<&Settings::seed>("seed"),
};

constexpr Field MOTIF_FIELDS[] = {
    required_field<&Motif::id>("id"),
    required_field<&Motif::name>("name"),
    required_field<&Motif::phrase>("phrase"),
};

constexpr Field CANDIDATE_FIELDS[] = {
    required_field<&Candidate::strategy>("strategy"),
    required_field<&Candidate::explanation>("explanation"),
    required_field<&Candidate::phrase>("phrase"),
};

// Only identity, motif, role, bars and join are required; take, options, choice and kept are
// optional.
constexpr Field BLOCK_FIELDS[] = {
    required_field<&Block::id>("id"),           required_field<&Block::motif>("motif"),
    required_field<&Block::role>("role"),       required_field<&Block::bars>("bars"),
    required_field<&Block::join>("join"),       optional_field<&Block::take>("take"),
    optional_field<&Block::options>("options"), optional_field<&Block::choice>("choice"),
    optional_field<&Block::kept>("kept"),
};

constexpr Field SPAN_FIELDS[] = {
    required_field<&HarmonySpan::start>("start"),
    required_field<&HarmonySpan::duration>("duration"),
    required_field<&HarmonySpan::tones>("tones"),
    required_field<&HarmonySpan::bass>("bass"),
};

constexpr Field HARMONY_FIELDS[] = {
    required_field<&Harmony::length>("length"),
    required_field<&Harmony::spans>("spans"),
};

constexpr Field POINT_FIELDS[] = {
    required_field<&CurvePoint::position>("position"),
    required_field<&CurvePoint::value>("value"),
};

constexpr Field CURVE_FIELDS[] = {
    required_field<&ControllerCurve::enabled>("enabled"),
    required_field<&ControllerCurve::cc>("cc"),
    required_field<&ControllerCurve::rest>("rest"),
    required_field<&ControllerCurve::points>("points"),
};

constexpr Field VOICE_FIELDS[] = {
    required_field<&VoiceProfile::name>("name"),
    required_field<&VoiceProfile::channel>("channel"),
    required_field<&VoiceProfile::transpose>("transpose"),
    required_field<&VoiceProfile::gate>("gate"),
    required_field<&VoiceProfile::velocity>("velocity"),
    required_field<&VoiceProfile::attack_ms>("attack_ms"),
    required_field<&VoiceProfile::release_ms>("release_ms"),
    required_field<&VoiceProfile::controller>("controller"),
};

constexpr Field PERFORMANCE_FIELDS[] = {
    required_field<&PerformanceSettings::mode>("mode"),
    required_field<&PerformanceSettings::voices>("voices"),
    required_field<&PerformanceSettings::compensated_export>("compensated_export"),
};

// version is the only required key of the current form.
constexpr Field CURRENT_FIELDS[] = {
    required_field<&Current::version>("version"), optional_field<&Current::settings>("settings"),
    optional_field<&Current::motifs>("motifs"),   optional_field<&Current::blocks>("blocks"),
    optional_field<&Current::tempo>("tempo"),     optional_field<&Current::follow_host>("follow_host"),
    optional_field<&Current::harmony>("harmony"), optional_field<&Current::audition>("audition"),
    optional_field<&Current::looping>("looping"), optional_field<&Current::performance>("performance"),
    optional_field<&Current::next_id>("next_id"),
};

// Unlike Settings, this has bars but no meter.
constexpr Field LEGACY_SETTINGS_FIELDS[] = {
    optional_field<&LegacySettings::bars>("bars"),
    optional_field<&LegacySettings::root>("root"),
    optional_field<&LegacySettings::scale>("scale"),
    optional_field<&LegacySettings::variation>("variation"),
    optional_field<&LegacySettings::preserve_rhythm>("preserve_rhythm"),
    optional_field<&LegacySettings::preserve_contour>("preserve_contour"),
    optional_field<&LegacySettings::ending>("ending"),
    optional_field<&LegacySettings::low>("low"),
    optional_field<&LegacySettings::high>("high"),
    optional_field<&LegacySettings::seed>("seed"),
};

constexpr Field GESTURE_FIELDS[] = {
    required_field<&Gesture::name>("name"),
    required_field<&Gesture::phrase>("phrase"),
};

// Every legacy key is optional.
constexpr Field LEGACY_FIELDS[] = {
    optional_field<&LegacySession::source>("source"),
    optional_field<&LegacySession::settings>("settings"),
    optional_field<&LegacySession::accepted>("accepted"),
    optional_field<&LegacySession::tempo>("tempo"),
    optional_field<&LegacySession::follow_host>("follow_host"),
    optional_field<&LegacySession::harmony>("harmony"),
    optional_field<&LegacySession::audition>("audition"),
    optional_field<&LegacySession::looping>("looping"),
    optional_field<&LegacySession::performance>("performance"),
    optional_field<&LegacySession::gestures>("gestures"),
};

std::span<const Field> fields_of(Tag<Meter>) { return METER_FIELDS; }
std::span<const Field> fields_of(Tag<Note>) { return NOTE_FIELDS; }
std::span<const Field> fields_of(Tag<Phrase>) { return PHRASE_FIELDS; }
std::span<const Field> fields_of(Tag<Settings>) { return SETTINGS_FIELDS; }
std::span<const Field> fields_of(Tag<Motif>) { return MOTIF_FIELDS; }
std::span<const Field> fields_of(Tag<Candidate>) { return CANDIDATE_FIELDS; }
std::span<const Field> fields_of(Tag<Block>) { return BLOCK_FIELDS; }
std::span<const Field> fields_of(Tag<HarmonySpan>) { return SPAN_FIELDS; }
std::span<const Field> fields_of(Tag<Harmony>) { return HARMONY_FIELDS; }
std::span<const Field> fields_of(Tag<CurvePoint>) { return POINT_FIELDS; }
std::span<const Field> fields_of(Tag<ControllerCurve>) { return CURVE_FIELDS; }
std::span<const Field> fields_of(Tag<VoiceProfile>) { return VOICE_FIELDS; }
std::span<const Field> fields_of(Tag<PerformanceSettings>) { return PERFORMANCE_FIELDS; }
std::span<const Field> fields_of(Tag<Current>) { return CURRENT_FIELDS; }
std::span<const Field> fields_of(Tag<LegacySettings>) { return LEGACY_SETTINGS_FIELDS; }
std::span<const Field> fields_of(Tag<Gesture>) { return GESTURE_FIELDS; }
std::span<const Field> fields_of(Tag<LegacySession>) { return LEGACY_FIELDS; }

}  // namespace

// The current form needs an integer root version that is not negative and is either past 64 bits
// or at least SESSION_VERSION. Example: 3 or "4" gives false. Even when the form is current, error
// can be non-empty.
DocumentRead read_current(std::string_view bytes, Current& session) {
  const Outcome outcome = read_json(bytes, VALUE_TYPE<Current>, &session);
  const RootVersion& version = outcome.root_version;
  const bool current_form =
      version.integer && !version.negative && (version.big || version.magnitude >= SESSION_VERSION);
  return DocumentRead{outcome.error, outcome.malformed, current_form};
}

// Never reports the current form, so callers treat the result as legacy.
DocumentRead read_legacy(std::string_view bytes, LegacySession& session) {
  const Outcome outcome = read_json(bytes, VALUE_TYPE<LegacySession>, &session);
  return DocumentRead{outcome.error, outcome.malformed, false};
}

void write_current(JsonWriter& out, const Current& session) { Codec<Current>::write(out, session); }

}  // namespace sorto::json

namespace sorto {

// Gives code outside the json namespace the note and phrase codecs.
void write_note(JsonWriter& out, const Note& note) { json::Codec<Note>::write(out, note); }
void write_phrase(JsonWriter& out, const Phrase& phrase) { json::Codec<Phrase>::write(out, phrase); }

}  // namespace sorto
