// The plug-in's saved state comes from the host project: whatever bytes it holds must either read
// as an envelope or be refused, and an envelope that reads must survive writing it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sorto/plugin/state_envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)sorto::read_editor_state(text);

  const auto envelope = sorto::read_state_envelope(text);
  if (!envelope) return 0;

  std::vector<sorto::PersistedField> fields;
  for (const auto& [key, value] : envelope->fields) fields.push_back({key, value});
  const std::string written = sorto::write_state_envelope(envelope->revision_parameter.value_or(0), fields);
  const auto again = sorto::read_state_envelope(written);
  if (!again || again->fields != envelope->fields) std::abort();
  if (again->revision_parameter != envelope->revision_parameter.value_or(0)) std::abort();
  return 0;
}
