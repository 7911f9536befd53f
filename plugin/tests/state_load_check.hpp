#pragma once

// What every state load must keep, whatever bytes a host hands back. Shared by the state-load fuzz
// target and the unit test that replays the inputs it once failed on.

#include <string>
#include <string_view>

#include "sorto/plugin/instance.hpp"
#include "sorto/plugin/state_envelope.hpp"
#include "sorto/session_json.hpp"

namespace sorto::testing {

// Empty when loading `text` into a new plug-in behaved; otherwise what went wrong. A state that
// does not load changes nothing; one that loads commits a valid session, and what it then saves
// loads in another new instance to the same session and the very same save. The session field
// is saved as it came unless it was read as a current document or could not be read.
inline std::string check_state_load(std::string_view text) {
  InstanceHost no_host;
  PluginInstance plugin(no_host);
  const std::string fresh = plugin.save_state_document();
  const bool loaded = plugin.load_state_document(text);
  const std::string saved = plugin.save_state_document();
  if (!loaded) return saved == fresh ? "" : "a state that did not load changed the plug-in";

  const Current session = plugin.link()->store.snapshot().session;
  if (!validate_session(session).ok()) return "the committed session does not validate";

  // Saving writes the session field back as it came unless it was read as a current document
  // (or not at all): never the session a migration made of it, which may have lost something.
  const auto given = read_state_envelope(text)->fields;
  const auto written = read_state_envelope(saved)->fields;
  const auto field = given.find(SESSION_FIELD);
  if (field != given.end() && written.at(std::string(SESSION_FIELD)) != field->second) {
    if (field->second.size() > MAX_SESSION_BYTES)
      return "an oversized session field was not saved as it came";
    const Result<DecodedSession> decoded = decode_session_form(field->second);
    if (decoded && decoded->migrated) return "a migrated session was saved in place of its text";
  }

  PluginInstance reopened(no_host);
  if (!reopened.load_state_document(saved)) return "the saved state does not load";
  if (reopened.save_state_document() != saved) return "the saved state saves differently once loaded";
  if (!(reopened.link()->store.snapshot().session == session)) return "the saved state loads another session";
  return "";
}

}  // namespace sorto::testing
