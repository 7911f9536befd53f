#include "sorto/session_json.hpp"

#include <utility>

#include "session_fields.hpp"

namespace sorto {

Result<std::string> encode_session(const Current& session) {
  if (Status valid = validate_session(session); !valid) return fail(valid.error());
  std::string document = write_session_document(session);
  if (document.size() > MAX_SESSION_BYTES) return fail(messages::SESSION_TOO_LARGE);
  return document;
}

// The form is known only once the root's "version" has been seen, which may be its last
// key; so the document is read as the current form first, and again as a legacy session
// when it turns out to be one. Legacy documents are small: they hold no storyboard.
Result<DecodedSession> decode_session_form(std::string_view bytes) {
  Current session = default_session();
  const json::DocumentRead current = json::read_current(bytes, session);
  if (current.malformed) return fail(current.error);
  if (current.current_form) {
    if (!current.error.empty()) return fail(current.error);
    return DecodedSession{std::move(session), false};
  }
  LegacySession legacy;
  const json::DocumentRead read = json::read_legacy(bytes, legacy);
  if (!read.error.empty()) return fail(read.error);
  return DecodedSession{migrate_legacy_session(legacy), true};
}

Result<Current> decode_session(std::string_view bytes) {
  Result<DecodedSession> decoded = decode_session_form(bytes);
  if (!decoded) return fail(decoded.error());
  return std::move(decoded->session);
}

Result<Current> load_session(std::string_view bytes) {
  if (bytes.size() > MAX_SESSION_BYTES) return fail(messages::SESSION_TOO_LARGE);
  Result<Current> session = decode_session(bytes);
  if (!session) return session;
  if (session->version != SESSION_VERSION) return fail(messages::SESSION_VERSION);
  if (Status valid = validate_session(*session); !valid) return fail(valid.error());
  return session;
}

}  // namespace sorto
