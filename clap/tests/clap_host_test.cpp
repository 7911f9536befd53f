// Loads the built Sorto.clap with the system loader and drives it through the CLAP interface only,
// as a host does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/session_json.hpp"
#include "sorto/story.hpp"
#include "sorto/testing/module_loader.hpp"
#include "test_host.hpp"

namespace sorto {
namespace {

using testing::Blocks;
using testing::Instance;
using testing::LoadedModule;
using testing::state_envelope;
using testing::TestHost;
using testing::Transport;

// The module is loaded and its entry's init run once for the whole suite, deinit once at its end;
// each test then gets a fresh Instance made through that entry against its own TestHost, so
// nothing one test does to an instance reaches another.
class ClapHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that TearDownTestSuite decides when the library goes: only after deinit
    // has run.
    module_ = new LoadedModule(SORTO_CLAP_PATH);
    // An ASSERT here leaves entry_ null; SetUp's check then fails every test plainly instead of
    // calling through a null entry.
    ASSERT_TRUE(module_->loaded()) << module_->error();
    entry_ = static_cast<const clap::PluginEntry*>(module_->symbol("clap_entry"));
    ASSERT_NE(entry_, nullptr);
    ASSERT_TRUE(entry_->init(SORTO_CLAP_PATH));
  }
  static void TearDownTestSuite() {
    // deinit is called only when the entry was found; a failed lookup skips it, and the module is
    // still deleted.
    if (entry_ != nullptr) entry_->deinit();
    delete module_;
    module_ = nullptr;
    entry_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(entry_, nullptr);
    // Instance creates the plug-in through the entry's factory for the fixture's host; a null
    // plugin means creation failed.
    instance_ = std::make_unique<Instance>(*entry_, host_);
    ASSERT_NE(instance_->plugin, nullptr);
  }

  const clap::Plugin* plugin() const { return instance_->plugin; }
  const clap::PluginFactory* factory() const {
    // Looked up again on each call through get_factory, so every test reads the factory the entry
    // hands out now.
    return static_cast<const clap::PluginFactory*>(entry_->get_factory(clap::PLUGIN_FACTORY_ID));
  }

  static LoadedModule* module_;
  static const clap::PluginEntry* entry_;
  // Declared before instance_, so it is destroyed after it: members go in reverse order and the
  // plug-in never outlives its host.
  TestHost host_;
  std::unique_ptr<Instance> instance_;
  Blocks blocks_;
};

LoadedModule* ClapHost::module_ = nullptr;
const clap::PluginEntry* ClapHost::entry_ = nullptr;

TEST_F(ClapHost, ExportsOnlyTheEntry) {
  // The entry's declared version must be one the interface accepts; every lookup after it must
  // come back null, the loader finding none of these names and no preset-discovery factory.
  EXPECT_TRUE(clap::version_is_compatible(entry_->clap_version));
  EXPECT_EQ(module_->symbol("_ZN5sorto15default_sessionEv"), nullptr);
  EXPECT_EQ(module_->symbol("_ZN5sorto12SessionStoreC1ERNS_12PlaybackLinkE"), nullptr);
  // The toolkit, its renderer and its font rasteriser are linked in statically and stay inside.
  EXPECT_EQ(module_->symbol("_ZN5ImGui10GetVersionEv"), nullptr);
  EXPECT_EQ(module_->symbol("_Z22ImGui_ImplOpenGL3_InitPKc"), nullptr);
  EXPECT_EQ(module_->symbol("stbtt_InitFont"), nullptr);
  EXPECT_EQ(entry_->get_factory("clap.preset-discovery-factory"), nullptr);
}

TEST_F(ClapHost, DescribesItself) {
  ASSERT_NE(factory(), nullptr);
  EXPECT_EQ(factory()->get_plugin_count(factory()), 1u);
  // One plug-in is described, so index 1 is past the end and must yield null rather than a stray
  // pointer.
  EXPECT_EQ(factory()->get_plugin_descriptor(factory(), 1), nullptr);
  const clap::PluginDescriptor* descriptor = factory()->get_plugin_descriptor(factory(), 0);
  ASSERT_NE(descriptor, nullptr);
  // Pointer equality: the instance's desc is the factory's own descriptor object, not a copy of
  // it.
  EXPECT_EQ(plugin()->desc, descriptor);
  EXPECT_TRUE(clap::version_is_compatible(descriptor->clap_version));
  EXPECT_STREQ(descriptor->id, "org.sorto.storyboard");
  EXPECT_STREQ(descriptor->name, "Sorto");
  EXPECT_STREQ(descriptor->vendor, "Sorto & Ombrel");
  EXPECT_STREQ(descriptor->url, "");
  EXPECT_STREQ(descriptor->version, SORTO_PROJECT_VERSION);
  EXPECT_STREQ(descriptor->description,
               "Tell a MIDI motif as a story: a storyboard of statement, answer, departure and return");
  std::vector<std::string> features;
  // The features array ends with a null pointer; the loop collects each string up to it.
  for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature)
    features.emplace_back(*feature);
  EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo", "utility"}));
  // Creating with an id the factory does not know gives no plug-in.
  EXPECT_EQ(factory()->create_plugin(factory(), host_.clap_host(), "org.example.other"), nullptr);
}

TEST_F(ClapHost, OffersItsPortsAndItsEditor) {
  const auto* gui = instance_->extension<clap::PluginGui>(clap::EXT_GUI);
#ifdef SORTO_WITH_EDITOR
  // With the editor built in, the native window API is Win32 on Windows and X11 elsewhere; the
  // other one is foreign and must be refused.
  ASSERT_NE(gui, nullptr);
#ifdef _WIN32
  const char* native_api = clap::WINDOW_API_WIN32;
  const char* foreign_api = clap::WINDOW_API_X11;
#else
  const char* native_api = clap::WINDOW_API_X11;
  const char* foreign_api = clap::WINDOW_API_WIN32;
  EXPECT_NE(instance_->extension<void>(clap::EXT_POSIX_FD_SUPPORT), nullptr);
#endif
  EXPECT_NE(instance_->extension<void>(clap::EXT_TIMER_SUPPORT), nullptr);
  const char* api = nullptr;
  // Starts true so the check below sees the plug-in write false into it.
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(plugin(), &api, &floating));
  EXPECT_STREQ(api, native_api);
  EXPECT_FALSE(floating);
  EXPECT_TRUE(gui->is_api_supported(plugin(), native_api, false));
  EXPECT_FALSE(gui->is_api_supported(plugin(), native_api, true));  // embedded only
  EXPECT_FALSE(gui->is_api_supported(plugin(), foreign_api, false));
#else
  EXPECT_EQ(gui, nullptr);  // built without the editor
#endif
  EXPECT_EQ(instance_->extension<void>("clap.unknown"), nullptr);

  const auto* audio = instance_->extension<clap::PluginAudioPorts>(clap::EXT_AUDIO_PORTS);
  ASSERT_NE(audio, nullptr);
  // The second argument picks the side: true asks for inputs, of which there are none, false for
  // outputs, of which there is one.
  EXPECT_EQ(audio->count(plugin(), true), 0u);
  ASSERT_EQ(audio->count(plugin(), false), 1u);
  clap::AudioPortInfo port{};
  EXPECT_FALSE(audio->get(plugin(), 0, true, &port));
  ASSERT_TRUE(audio->get(plugin(), 0, false, &port));
  EXPECT_EQ(port.flags & clap::AUDIO_PORT_IS_MAIN, clap::AUDIO_PORT_IS_MAIN);
  EXPECT_EQ(port.channel_count, 2u);
  EXPECT_STREQ(port.port_type, clap::PORT_STEREO);
  // The output is paired with no input for in-place processing.
  EXPECT_EQ(port.in_place_pair, clap::INVALID_ID);

  const auto* configs = instance_->extension<clap::PluginAudioPortsConfig>(clap::EXT_AUDIO_PORTS_CONFIG);
  ASSERT_NE(configs, nullptr);
  ASSERT_EQ(configs->count(plugin()), 1u);
  clap::AudioPortsConfig config{};
  ASSERT_TRUE(configs->get(plugin(), 0, &config));
  EXPECT_EQ(config.input_port_count, 0u);
  EXPECT_EQ(config.output_port_count, 1u);
  EXPECT_FALSE(config.has_main_input);
  EXPECT_EQ(config.main_input_channel_count, 0u);
  ASSERT_NE(config.main_input_port_type, nullptr);  // tools that copy it as a string must not crash
  EXPECT_STREQ(config.main_input_port_type, "");
  EXPECT_TRUE(config.has_main_output);
  EXPECT_EQ(config.main_output_channel_count, 2u);
  EXPECT_STREQ(config.main_output_port_type, clap::PORT_STEREO);
  // Selecting the only configuration by its own id succeeds; index 1 is past the end.
  EXPECT_TRUE(configs->select(plugin(), config.id));
  EXPECT_FALSE(configs->get(plugin(), 1, &config));

  // One note port each way, both dialects, note events preferred; the ids differ although CLAP
  // counts them per direction, and the output keeps id 0.
  const auto* notes = instance_->extension<clap::PluginNotePorts>(clap::EXT_NOTE_PORTS);
  ASSERT_NE(notes, nullptr);
  struct NotePort {
    bool is_input;
    clap::Id id;
    const char* name;
  };
  // Each row runs the same checks; its name labels any failure.
  const NotePort note_ports[] = {{true, 1, "Note Input"}, {false, 0, "Note Output"}};
  for (const NotePort& expected : note_ports) {
    ASSERT_EQ(notes->count(plugin(), expected.is_input), 1u) << expected.name;
    clap::NotePortInfo note{};
    ASSERT_TRUE(notes->get(plugin(), 0, expected.is_input, &note)) << expected.name;
    EXPECT_EQ(note.id, expected.id);
    EXPECT_STREQ(note.name, expected.name);
    EXPECT_EQ(note.supported_dialects, clap::NOTE_DIALECT_CLAP | clap::NOTE_DIALECT_MIDI) << expected.name;
    EXPECT_EQ(note.preferred_dialect, clap::NOTE_DIALECT_CLAP) << expected.name;
    EXPECT_FALSE(notes->get(plugin(), 1, expected.is_input, &note)) << expected.name;
    // A null info pointer is refused with false rather than written through.
    EXPECT_FALSE(notes->get(plugin(), 0, expected.is_input, nullptr)) << expected.name;
  }
}

TEST_F(ClapHost, HasOneHiddenReadOnlyParameter) {
  const auto* params = instance_->extension<clap::PluginParams>(clap::EXT_PARAMS);
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->count(plugin()), 1u);
  clap::ParamInfo info{};
  EXPECT_FALSE(params->get_info(plugin(), 1, &info));
  ASSERT_TRUE(params->get_info(plugin(), 0, &info));
  EXPECT_STREQ(info.name, "Session revision");
  EXPECT_EQ(info.flags, clap::PARAM_IS_STEPPED | clap::PARAM_IS_HIDDEN | clap::PARAM_IS_READONLY);
  EXPECT_EQ(info.min_value, 0.0);
  EXPECT_EQ(info.max_value, 1000000.0);
  EXPECT_EQ(info.default_value, 0.0);
  // parameter reads the current value by id: 0 at first, the default; the id after it is unknown
  // and yields nothing.
  EXPECT_EQ(instance_->parameter(info.id), 0.0);
  EXPECT_EQ(instance_->parameter(info.id + 1), std::nullopt);

  char text[16];
  // The value prints as a plain integer, 42 giving "42".
  ASSERT_TRUE(params->value_to_text(plugin(), info.id, 42.0, text, sizeof text));
  EXPECT_STREQ(text, "42");
  // "1000000" needs seven characters and a terminator; a capacity of 3 cannot hold it, so the call
  // must report failure.
  EXPECT_FALSE(params->value_to_text(plugin(), info.id, 1000000.0, text, 3));
  double value = -1;
  // Parsing accepts the maximum itself, refuses one above it and refuses text with anything after
  // the number.
  ASSERT_TRUE(params->text_to_value(plugin(), info.id, "1000000", &value));
  EXPECT_EQ(value, 1000000.0);
  EXPECT_FALSE(params->text_to_value(plugin(), info.id, "1000001", &value));
  EXPECT_FALSE(params->text_to_value(plugin(), info.id, "12 bars", &value));
}

TEST_F(ClapHost, ActivatesOnlyAtSupportedSampleRates) {
  struct Case {
    double rate;
    bool accepted;
  };
  // Accepted rates run from 8000 to 384000 inclusive: one below (7999) or one above (384001) is
  // refused, and so is NaN, which no range comparison admits.
  const Case cases[] = {{7999, false},  {8000, true},    {48000, true},
                        {384000, true}, {384001, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const Case& c : cases) EXPECT_EQ(instance_->activate(c.rate), c.accepted) << c.rate;
}

TEST_F(ClapHost, ProcessesWhateverBlocksTheHostSends) {
  ASSERT_TRUE(instance_->activate(44100));
  ASSERT_TRUE(Blocks::start_processing(plugin()));
  struct Case {
    std::uint32_t frames;
    std::optional<Transport> transport;
  };
  // Block sizes range from 0 to 4096 frames, with no transport at all or with transports whose
  // second field is set or left empty.
  const Case cases[] = {
      {0, std::nullopt},
      {1, std::nullopt},
      {511, Transport{true, 128.0}},
      {4096, Transport{true, 128.0}},
      {0, Transport{true, std::nullopt}},
      {37, Transport{false, 90.0}},
      {3, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(blocks_.run(plugin(), c.frames, c.transport), clap::PROCESS_CONTINUE) << c.frames;
    // Every frame of the block must come out as silence.
    for (std::uint32_t i = 0; i < c.frames; ++i) {
      ASSERT_EQ(blocks_.left[i], 0.0f) << i;
      ASSERT_EQ(blocks_.right[i], 0.0f) << i;
    }
    // The sample just past the block must still hold 9.0, the value standing where the plug-in was
    // not to write; checked only when the buffer has room past the block.
    if (c.frames < blocks_.left.size()) {
      EXPECT_EQ(blocks_.left[c.frames], 9.0f) << "wrote past the block";
    }
    EXPECT_TRUE(blocks_.events.events.empty());
  }

  // Incoming notes are ignored.
  clap::EventNote note{};
  // Header fields in order: the event's size, time 0 within the block, the core event space,
  // note-on, no flags.
  note.header = {sizeof(clap::EventNote), 0, clap::CORE_EVENT_SPACE_ID, clap::EVENT_NOTE_ON, 0};
  note.key = 60;
  note.velocity = 1.0;
  // Queued as input for the next run only.
  blocks_.inputs.add(&note.header);
  ASSERT_EQ(blocks_.run(plugin(), 256, std::nullopt), clap::PROCESS_CONTINUE);
  EXPECT_EQ(blocks_.left[100], 0.0f);
  EXPECT_TRUE(blocks_.events.events.empty());

  // After a reset the plug-in keeps processing; then it is stopped, deactivated and activated
  // again at a new rate and must still process a block.
  Blocks::reset(plugin());
  ASSERT_EQ(blocks_.run(plugin(), 64, std::nullopt), clap::PROCESS_CONTINUE);
  Blocks::stop_processing(plugin());
  instance_->deactivate();
  ASSERT_TRUE(instance_->activate(96000));
  ASSERT_EQ(blocks_.run(plugin(), 64, Transport{true, 120.0}), clap::PROCESS_CONTINUE);
}

TEST_F(ClapHost, FreshInstanceSavesTheDefaultState) {
  // Revision 0, the default editor size and the default session, wrapped as the envelope a save
  // writes.
  const std::string expected =
      state_envelope(0, R"({"size":[1100,850]})", write_session_document(default_session()));
  EXPECT_EQ(instance_->save(), expected);
  // Passing 3 to save must not change a single byte of what is written.
  EXPECT_EQ(instance_->save(3), expected);
}

TEST_F(ClapHost, StateRoundTripsThroughStreamsOfThreeBytes) {
  const std::string state =
      state_envelope(17, R"({"size":[800,600]})", write_session_document(demo_session()));
  // Loaded three bytes at a time: the revision in the envelope becomes the parameter value 17 and
  // the host is asked once to rescan.
  ASSERT_TRUE(instance_->load(state, 3));
  EXPECT_EQ(instance_->parameter(0), 17.0);
  EXPECT_EQ(host_.rescans.load(), 1);
  EXPECT_EQ(instance_->save(3), state);

  // A second instance restored from it saves the same bytes.
  Instance other(*entry_, host_);
  ASSERT_TRUE(other.load(state, 1));
  EXPECT_EQ(other.save(), state);
}

TEST_F(ClapHost, StreamErrorsFailCleanly) {
  const std::string state =
      state_envelope(5, R"({"size":[800,600]})", write_session_document(demo_session()));
  const std::string before = instance_->save().value();
  const auto* extension = instance_->extension<clap::PluginState>(clap::EXT_STATE);

  // A read stream that breaks part-way (half the state's size is passed): load must fail and the
  // state saved before must come back unchanged.
  testing::ReadStream broken(state, 3, state.size() / 2);
  EXPECT_FALSE(extension->load(plugin(), broken.stream()));
  EXPECT_EQ(instance_->save(), before);

  // Save must report failure on the stream named full.
  testing::WriteStream full(3, 100);
  EXPECT_FALSE(extension->save(plugin(), full.stream()));
}

TEST_F(ClapHost, BadEnvelopesChangeNothing) {
  ASSERT_TRUE(
      instance_->load(state_envelope(9, R"({"size":[640,480]})", write_session_document(demo_session()))));
  const std::string before = instance_->save().value();
  const std::string truncated = before.substr(0, before.size() / 2);
  // Each case is text that must not load: empty, cut-off or non-JSON text, an array, a good
  // envelope cut in half or with a byte added, and envelopes whose params or session field does
  // not fit.
  const std::string cases[] = {
      "",
      "{",
      "[]",
      "garbage",
      truncated,
      before + "x",
      R"({"fields":{"story-session-v1":{}}})",
      R"({"params":[],"fields":{"story-session-v1":""}})",
  };
  for (const std::string& text : cases) {
    // Read seven bytes at a time; each refusal must leave the earlier state as saved before.
    EXPECT_FALSE(instance_->load(text, 7)) << text;
    EXPECT_EQ(instance_->save(), before) << text;
  }
}

TEST_F(ClapHost, UnreadableFieldsAreIgnored) {
  const std::string state =
      state_envelope(4, R"({"size":[640,480]})", write_session_document(demo_session()));
  ASSERT_TRUE(instance_->load(state));
  // An envelope with an unknown version, empty params and only an unknown field still loads and
  // changes nothing that is saved.
  ASSERT_TRUE(instance_->load(R"({"version":"9.9.9","params":{},"fields":{"unknown":"x"}})"));
  EXPECT_EQ(instance_->save(), state);
  // A size that is not JSON and a session cut short after its version are skipped; the state
  // loaded before stays whole.
  ASSERT_TRUE(instance_->load(state_envelope(4, "not json", "{\"version\":4,")));
  EXPECT_EQ(instance_->save(), state);
}

TEST_F(ClapHost, SessionThatFailsValidationIsKeptForSaving) {
  Current invalid = demo_session();
  // A tempo of 1000 decodes but fails validation; the loaded text is still what gets saved back.
  invalid.tempo = 1000.0;
  const std::string text = write_session_document(invalid);
  ASSERT_TRUE(decode_session(text).ok());
  ASSERT_FALSE(validate_session(invalid).ok());
  const std::string state = state_envelope(2, R"({"size":[1100,850]})", text);
  ASSERT_TRUE(instance_->load(state));
  EXPECT_EQ(instance_->save(), state);
}

// Documents the reader takes for older ones: the migration builds what it can, which may be
// nothing, so saving writes the text back as it came, never the emptier session it became.
TEST_F(ClapHost, SessionReadThroughMigrationIsSavedAsItCame) {
  // The current document must start with the version head; body is the rest, so each case can put
  // its own version in front.
  const std::string current = write_session_document(demo_session());
  const std::string head = "{\"version\":4,";
  ASSERT_EQ(current.rfind(head, 0), 0u);
  const std::string body = current.substr(head.size());
  // Its length of 34560 is nine times the 3840 of the older document below, while its settings
  // stay at 4 bars.
  std::string nine_bars =
      R"({"source":{"notes":[{"start":0,"duration":960,"pitch":60,"velocity":90,"locked":false}],)"
      R"("length":34560},"settings":{"bars":4}})";
  const std::string older =
      R"({"source":{"notes":[{"start":0,"duration":960,"pitch":60,"velocity":90,"locked":false}],"length":3840},)"
      R"("settings":{"bars":4},"gestures":[{"name":"idea","phrase":[[[0,480,62,80,false,true]],3840]}]})";
  struct Case {
    const char* name;
    std::string session;
  };
  // Versions written as 4.0, left out, as -4 or as text, next to the two legacy documents; each
  // must still decode (checked first in the loop).
  const Case cases[] = {
      {"version 4.0", "{\"version\":4.0," + body},  {"version missing", "{" + body},
      {"version -4", "{\"version\":-4," + body},    {"version as text", "{\"version\":\"4\"," + body},
      {"legacy source over the limits", nine_bars}, {"genuine older document", older},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(decode_session(c.session).ok());
    const std::string state = state_envelope(6, R"({"size":[1100,850]})", c.session);
    ASSERT_TRUE(instance_->load(state));
    EXPECT_EQ(instance_->save(), state);
    // Saved twice: a save must not change what the next save writes.
    EXPECT_EQ(instance_->save(), state);

    // Opened again, and once more from that save: still the same bytes.
    Instance reopened(*entry_, host_);
    // Reopened from the save, five bytes at a time, it still writes the first state.
    ASSERT_TRUE(reopened.load(instance_->save().value(), 5));
    EXPECT_EQ(reopened.save(), state);
  }

  // A current document read afterwards is saved as the session it holds.
  const std::string plain = state_envelope(6, R"({"size":[1100,850]})", current);
  // After all the migrated documents, a current one is saved back as the envelope that holds it.
  ASSERT_TRUE(instance_->load(plain));
  EXPECT_EQ(instance_->save(), plain);
}

// A session field is read only up to the limit of a session file; a larger one is not parsed,
// the session in use stays, and saving writes the field back as it came.
TEST_F(ClapHost, SessionFieldOverTheSessionLimitIsKeptUnread) {
  const std::string document = write_session_document(demo_session());
  // Padded with spaces to exactly MAX_SESSION_BYTES: at the limit it is parsed, so the save writes
  // the document without its padding.
  const std::string at_limit = document + std::string(MAX_SESSION_BYTES - document.size(), ' ');
  const std::string loaded = state_envelope(1, R"({"size":[1100,850]})", at_limit);
  ASSERT_TRUE(instance_->load(loaded));
  EXPECT_EQ(instance_->save(), state_envelope(1, R"({"size":[1100,850]})", document));

  // One byte over the limit: load still succeeds and takes the revision (the parameter reads 2),
  // and the save gives back the envelope as loaded.
  const std::string over = state_envelope(2, R"({"size":[1100,850]})", at_limit + " ");
  ASSERT_TRUE(instance_->load(over));
  EXPECT_EQ(instance_->parameter(0), 2.0);
  EXPECT_TRUE(instance_->save() == over);  // compared whole: a mismatch would print 16 MiB
}

}  // namespace
}  // namespace sorto
