/*
 * Ties the name lists printed by the names command to what the tool accepts: each listed value
 * placed in the demo session must pass validate, an unlisted value must fail, and each listed
 * template must work with import. listed_names runs the command and parses its single line as
 * ordered JSON.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "sorto/session_json.hpp"
#include "sorto/story.hpp"
#include "tool_runner.hpp"

namespace sorto::cli {
namespace {

using Json = nlohmann::ordered_json;

Json listed_names() {
  const Outcome outcome = run_tool({"names"});
  EXPECT_EQ(outcome.status, EXIT_OK);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one compact line";
  return Json::parse(outcome.out);
}

// Options of the old bar length no longer fit, so they go with the meter change.
void put_meter(Json& session, const Json& meter) {
  session["settings"]["meter"] = meter;
  // Clears every block's options so only the meter decides whether validate passes.
  for (Json& block : session["blocks"]) block["options"] = Json::array();
}

// Every listed name put into the demo session passes the session reader; a name that is not
// listed is refused, so the list is what sessions may hold.
TEST(CliNames, EveryListedNameIsOneTheSessionReaderTakes) {
  struct Field {
    const char* list;
    std::function<void(Json&, const Json&)> put;
    Json unlisted;
  };
  // Each entry gives the list's key in the names output, how to place one value in the session,
  // and a value outside the list that validate must reject.
  const Field fields[] = {
      {"scales", [](Json& s, const Json& v) { s["settings"]["scale"] = v; }, "Lydian"},
      {"endings", [](Json& s, const Json& v) { s["settings"]["ending"] = v; }, "resolve"},
      {"auditions", [](Json& s, const Json& v) { s["audition"] = v; }, "Speaker"},
      {"roles", [](Json& s, const Json& v) { s["blocks"][0]["role"] = v; }, "Chorus"},
      {"joins", [](Json& s, const Json& v) { s["blocks"][0]["join"] = v; }, "Fade"},
      {"modes", [](Json& s, const Json& v) { s["performance"]["mode"] = v; }, "Unison"},
      {"strategies", [](Json& s, const Json& v) { s["blocks"][0]["options"][0]["strategy"] = v; },
       "Retrograde"},
      {"meters", put_meter, Json{{"beats", 8}, {"unit", 8}}},
  };
  const Json names = listed_names();
  const Json demo = Json::parse(encode_session(demo_session()).value());
  for (const Field& field : fields) {
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(names.at(field.list).empty()) << field.list;
    for (const Json& name : names.at(field.list)) {
      // Each value starts from a fresh copy of the demo so earlier edits do not carry over.
      Json session = demo;
      field.put(session, name);
      const Outcome outcome = run_tool({"validate"}, session.dump());
      EXPECT_EQ(outcome.status, EXIT_OK) << field.list << " " << name << ": " << outcome.err;
    }
    Json session = demo;
    field.put(session, field.unlisted);
    EXPECT_EQ(run_tool({"validate"}, session.dump()).status, EXIT_FAILED) << field.list;
  }
}

TEST(CliNames, EveryListedTemplateIsOneImportTakes) {
  // Exports the demo session to MIDI on standard output so import has a valid file to read.
  const std::string midi = run_tool({"export", "--out", "-"}, encode_session(demo_session()).value()).out;
  const Json names = listed_names();
  // The printed templates must match TEMPLATE_NAMES in count, and a name in another form such as
  // Arc is a usage error.
  ASSERT_EQ(names.at("templates").size(), TEMPLATE_NAMES.size());
  for (const Json& name : names.at("templates")) {
    const Outcome outcome = run_tool({"import", "-", "--template", name.get<std::string>()}, midi);
    EXPECT_EQ(outcome.status, EXIT_OK) << name << ": " << outcome.err;
  }
  EXPECT_EQ(run_tool({"import", "-", "--template", "Arc"}, midi).status, EXIT_USAGE);
}

}  // namespace
}  // namespace sorto::cli
