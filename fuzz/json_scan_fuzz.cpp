#include <bit>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "sorto/json_scan.hpp"

namespace {

// Writes every event down, from the scanner and from the library parser alike.
class EventLog final : public sorto::json::JsonEvents {
 public:
  std::string text;

  bool null() override { return put("n"); }
  bool boolean(bool value) override { return put(value ? "t" : "f"); }
  bool number_integer(std::int64_t value) override { return put("i" + std::to_string(value)); }
  bool number_unsigned(std::uint64_t value) override { return put("u" + std::to_string(value)); }
  bool number_float(double value, std::string_view literal) override {
    return put("d" + std::to_string(std::bit_cast<std::uint64_t>(value)) + ":" + std::string(literal));
  }
  bool string(std::string_view value) override {
    return put("s" + std::to_string(value.size()) + ":" + std::string(value));
  }
  bool start_object(std::size_t) override { return put("{"); }
  bool start_array(std::size_t) override { return put("["); }
  bool key(std::string_view name) override {
    return put("k" + std::to_string(name.size()) + ":" + std::string(name));
  }
  bool end_object() override { return put("}"); }
  bool end_array() override { return put("]"); }
  template <class Binary>
  bool binary(Binary&) {
    return false;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  bool put(const std::string& event) {
    text += event;
    text += '\n';
    return true;
  }
};

}  // namespace

// The scanner is the fast road past the library parser: whatever it reads, it must read exactly
// as the library does, event for event; whatever it declines, the library reads instead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EventLog scanned;
  const sorto::json::ScanEnd end = sorto::json::scan_json(bytes, scanned);
  if (end == sorto::json::ScanEnd::Stopped) __builtin_trap();  // the log never stops it
  if (end == sorto::json::ScanEnd::Declined) return 0;

  EventLog parsed;
  const bool read = nlohmann::json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &parsed);
  if (!read || parsed.text != scanned.text) __builtin_trap();
  return 0;
}
