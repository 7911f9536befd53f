#pragma once

#include <string>
#include <string_view>

#include "sorto/json_writer.hpp"
#include "sorto/session_json.hpp"

// Session records straight from the document text, with defaults for missing optional keys, and
// back to text: one table of fields per record drives both directions.
namespace sorto::json {

struct DocumentRead {
  std::string error;          // empty when the document was read
  bool malformed = false;     // the error is in the JSON text itself, whichever form is read
  bool current_form = false;  // the root is an object whose "version" is an integer of 4 or more
};

// `session` starts as the defaults; missing keys keep them.
DocumentRead read_current(std::string_view bytes, Current& session);
DocumentRead read_legacy(std::string_view bytes, LegacySession& session);

// Every field of every record, in the tables' order.
void write_current(JsonWriter& out, const Current& session);

}  // namespace sorto::json
