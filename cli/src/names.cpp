/*
 * Prints one JSON object with the name tables that sessions and import accept. Each table becomes
 * an array of strings under a fixed key in a fixed order, and meters become beats/unit objects.
 * The command takes no arguments and cannot fail.
 */
#include <span>
#include <string_view>

#include "command.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/performance.hpp"
#include "sorto/phrase.hpp"
#include "sorto/role.hpp"
#include "sorto/story.hpp"
#include "sorto/variation.hpp"

namespace sorto::cli {
namespace {

// Writes the key, then the names in table order, so scripts can rely on the order shown.
void write_names(JsonWriter& json, std::string_view key, std::span<const std::string_view> names) {
  json.key(key);
  json.begin_array();
  for (std::string_view name : names) json.value(name);
  json.end_array();
}

}  // namespace

// The same tables the session reader and import check names against, so that scripts which
// generate sessions need no copies of them.
int run_names(const Arguments&, Io& io) {
  JsonWriter json;
  json.begin_object();
  write_names(json, "scales", SCALE_NAMES);
  write_names(json, "endings", ENDING_NAMES);
  write_names(json, "auditions", AUDITION_NAMES);
  write_names(json, "roles", ROLE_NAMES);
  write_names(json, "joins", JOIN_NAMES);
  write_names(json, "modes", ROLE_MODE_NAMES);
  write_names(json, "strategies", STRATEGY_NAMES);
  json.key("meters");
  json.begin_array();
  // Meters are pairs, not names, so each one is written as an object shaped like inspect's meter.
  for (const Meter& meter : SUPPORTED_METERS) {
    json.begin_object();
    json.key("beats");
    json.value(unsigned{meter.beats});
    json.key("unit");
    json.value(unsigned{meter.unit});
    json.end_object();
  }
  json.end_array();
  write_names(json, "templates", TEMPLATE_NAMES);
  json.end_object();
  return print_line(io, json.text());
}

}  // namespace sorto::cli
