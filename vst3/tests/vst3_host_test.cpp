// Loads the built Sorto.vst3 with the system loader and drives it through the VST3 interfaces
// only, as a host does; the built Sorto.clap beside it for the states the two exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "sorto/session_json.hpp"
#include "sorto/story.hpp"
#include "sorto/testing/module_loader.hpp"
#include "test_host.hpp"
#include "vst3_test_host.hpp"

namespace sorto {
namespace {

using testing::HostContext;
using testing::LoadedModule;
using testing::MemoryStream;
using testing::state_envelope;
using testing::Vst3Blocks;
using testing::Vst3Instance;
using testing::Vst3Module;
using testing::Vst3Transport;

// Reads one of the format's fixed text fields of 128 units, such as a bus name or a parameter
// title, as a std::string, so the tests can compare it with plain literals.
std::string text_of(const std::int16_t* text) { return vst3::ascii_of(text, 128); }

// What the format has a module export besides the factory, and where the bundle keeps it.
#ifdef _WIN32
constexpr const char* MODULE_EXIT = "ExitDll";
constexpr std::string_view BUNDLE_LAYOUT = "/Sorto.vst3/Contents/x86_64-win/Sorto.vst3";
#else
constexpr const char* MODULE_EXIT = "ModuleExit";
// The built path must end in this layout: the bundle directory, its Contents folder, the
// architecture folder, then the binary. The exit function named just above must be exported beside
// the factory.
constexpr std::string_view BUNDLE_LAYOUT = "/Sorto.vst3/Contents/x86_64-linux/Sorto.so";
#endif

// The module is loaded once for the whole suite and shared by every test, while each test gets a
// fresh instance and host context of its own.
class Vst3Host : public ::testing::Test {
 protected:
  // A failed assertion here leaves factory_ null; SetUp then fails each test on that instead of
  // calling through a null factory.
  static void SetUpTestSuite() {
    module_ = new Vst3Module(SORTO_VST3_PATH);
    factory_ = module_->factory();
    ASSERT_NE(factory_, nullptr) << module_->error();
  }
  // The module's exit function is called only when the module really loaded. The static pointers
  // are cleared after the delete, so no later suite sees a freed module.
  static void TearDownTestSuite() {
    if (module_ != nullptr && module_->module().loaded()) {
      EXPECT_TRUE(module_->exit());
    }
    delete module_;
    module_ = nullptr;
    factory_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(factory_, nullptr);
    // The host context is a member and is made anew for each test, so its counters of dirty marks,
    // restarts and references start from zero in every test.
    instance_ = std::make_unique<Vst3Instance>(factory_, host_);
    ASSERT_NE(instance_->component, nullptr);
    ASSERT_NE(instance_->processor, nullptr);
    ASSERT_NE(instance_->controller, nullptr);
  }

  // The factory is kept untyped, as the module hands it out; this cast gives the typed pointer
  // that the factory's calls take.
  static v3_plugin_factory** factory() { return static_cast<v3_plugin_factory**>(factory_); }

  static Vst3Module* module_;
  static void* factory_;
  HostContext host_;
  std::unique_ptr<Vst3Instance> instance_;
  Vst3Blocks blocks_;
};

Vst3Module* Vst3Host::module_ = nullptr;
void* Vst3Host::factory_ = nullptr;

TEST_F(Vst3Host, IsABundleThatExportsOnlyTheEntryPoints) {
  std::string path = SORTO_VST3_PATH;
  // Backslashes of a Windows path become slashes, so one layout string serves both platforms.
  std::replace(path.begin(), path.end(), '\\', '/');
  ASSERT_GE(path.size(), BUNDLE_LAYOUT.size());
  EXPECT_EQ(path.substr(path.size() - BUNDLE_LAYOUT.size()), BUNDLE_LAYOUT);
  EXPECT_NE(module_->module().symbol(MODULE_EXIT), nullptr);
  // Internal C++ symbols and the CLAP entry point must not be found in the loaded module: the
  // bundle exports only the entry points the format needs.
  EXPECT_EQ(module_->module().symbol("_ZN5sorto15default_sessionEv"), nullptr);
  EXPECT_EQ(module_->module().symbol("_ZN5sorto11SessionLinkC1Ev"), nullptr);
  EXPECT_EQ(module_->module().symbol("_ZN5ImGui10GetVersionEv"), nullptr);
  EXPECT_EQ(module_->module().symbol("clap_entry"), nullptr);
}

TEST_F(Vst3Host, FactoryDescribesOneInstrument) {
  v3_plugin_factory* calls = v3_cpp_obj(factory());
  v3_factory_info info{};
  ASSERT_EQ(calls->get_factory_info(factory(), &info), vst3::RESULT_OK);
  EXPECT_STREQ(info.vendor, "Sorto & Ombrel");
  EXPECT_EQ(calls->num_classes(factory()), 1);

  v3_class_info first{};
  ASSERT_EQ(calls->get_class_info(factory(), 0, &first), vst3::RESULT_OK);
  EXPECT_TRUE(v3_tuid_match(first.class_id, vst3::CLASS_ID));
  EXPECT_STREQ(first.category, "Audio Module Class");
  EXPECT_STREQ(first.name, "Sorto");
  EXPECT_EQ(first.cardinality, 0x7FFFFFFF);
  // There is exactly one class, so index 1 must be refused.
  EXPECT_NE(calls->get_class_info(factory(), 1, &first), vst3::RESULT_OK);

  v3_plugin_factory_2** factory2 = nullptr;
  // The second factory interface is reached through query_interface and must describe the same
  // class, adding its subcategories and version.
  ASSERT_EQ(v3_cpp_obj_query_interface(factory(), v3_plugin_factory_2_iid, &factory2), vst3::RESULT_OK);
  v3_class_info_2 second{};
  ASSERT_EQ(v3_cpp_obj(factory2)->get_class_info_2(factory2, 0, &second), vst3::RESULT_OK);
  EXPECT_TRUE(v3_tuid_match(second.class_id, vst3::CLASS_ID));
  EXPECT_STREQ(second.category, "Audio Module Class");
  EXPECT_STREQ(second.sub_categories, "Instrument|Generator");
  EXPECT_STREQ(second.vendor, "Sorto & Ombrel");
  EXPECT_STREQ(second.version, SORTO_PROJECT_VERSION);
  EXPECT_EQ(second.class_flags, 0u);  // processor and controller are one object

  // The out pointer starts non-null, so the test can see create_instance clear it on each refusal:
  // first for an unknown class id, then for an unknown interface id.
  void* object = reinterpret_cast<void*>(1);
  v3_tuid other = V3_ID(1, 2, 3, 4);
  EXPECT_NE(calls->create_instance(factory(), other, v3_component_iid, &object), vst3::RESULT_OK);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(calls->create_instance(factory(), vst3::CLASS_ID, other, &object), vst3::RESULT_OK);
  EXPECT_EQ(object, nullptr);
}

// Every interface is the same object: each answers for all, and references count across them.
TEST_F(Vst3Host, OneObjectIsComponentProcessorAndController) {
  // Each of the three interface pointers must lead back to the same component pointer and must
  // answer every listed interface id.
  void* interfaces[] = {instance_->component, instance_->processor, instance_->controller};
  const v3_tuid* iids[] = {&v3_funknown_iid, &v3_component_iid, &v3_audio_processor_iid,
                           &v3_edit_controller_iid, &v3_plugin_base_iid};
  for (void* from : interfaces) {
    auto** unknown = static_cast<v3_funknown**>(from);
    void* component = nullptr;
    ASSERT_EQ((*unknown)->query_interface(from, v3_component_iid, &component), vst3::RESULT_OK);
    EXPECT_EQ(component, static_cast<void*>(instance_->component));
    (*unknown)->unref(from);
    for (const v3_tuid* iid : iids) {
      void* found = nullptr;
      // Each successful query adds a reference; the unref right after it keeps the instance's
      // count where it was, which the check at the end of the test depends on.
      ASSERT_EQ((*unknown)->query_interface(from, *iid, &found), vst3::RESULT_OK);
      ASSERT_NE(found, nullptr);
      (*unknown)->unref(from);
    }
    // The non-null sentinel again: an interface the plug-in lacks, here a stream, must be refused
    // with NO_INTERFACE and the out pointer cleared.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ((*unknown)->query_interface(from, v3_bstream_iid, &none), vst3::NO_INTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  auto** unknown = reinterpret_cast<v3_funknown**>(instance_->processor);
  // A reference taken through the processor and dropped through the controller moves one shared
  // count, so unref returns one less than ref did.
  const std::uint32_t held = (*unknown)->ref(instance_->processor);
  EXPECT_EQ((*unknown)->unref(instance_->controller), held - 1);
  // The handler the host set is held once.
  EXPECT_EQ(host_.references, 2);  // the handler and its second interface
}

TEST_F(Vst3Host, HasAStereoOutputAndAnEventBusEachWay) {
  v3_component* calls = instance_->component_calls();
  v3_component** component = instance_->component;
  EXPECT_EQ(calls->get_bus_count(component, V3_AUDIO, V3_INPUT), 0);
  EXPECT_EQ(calls->get_bus_count(component, V3_AUDIO, V3_OUTPUT), 1);
  EXPECT_EQ(calls->get_bus_count(component, V3_EVENT, V3_INPUT), 1);
  EXPECT_EQ(calls->get_bus_count(component, V3_EVENT, V3_OUTPUT), 1);
  struct Case {
    std::int32_t media;
    std::int32_t direction;
    std::int32_t channels;
    const char* name;
  };
  const Case cases[] = {{V3_AUDIO, V3_OUTPUT, 2, "Output"},
                        {V3_EVENT, V3_INPUT, 16, "Note Input"},
                        {V3_EVENT, V3_OUTPUT, 16, "Note Output"}};
  for (const Case& c : cases) {
    v3_bus_info bus{};
    ASSERT_EQ(calls->get_bus_info(component, c.media, c.direction, 0, &bus), vst3::RESULT_OK) << c.name;
    EXPECT_EQ(bus.channel_count, c.channels);
    EXPECT_EQ(text_of(bus.bus_name), c.name);
    EXPECT_EQ(bus.bus_type, V3_MAIN);
    EXPECT_EQ(bus.flags, static_cast<std::uint32_t>(V3_DEFAULT_ACTIVE));
    // Each kind has exactly one bus, so index 1 must fail; activating bus 0 of each kind is
    // accepted.
    EXPECT_NE(calls->get_bus_info(component, c.media, c.direction, 1, &bus), vst3::RESULT_OK);
    EXPECT_EQ(calls->activate_bus(component, c.media, c.direction, 0, 1), vst3::RESULT_OK);
  }
  v3_bus_info bus{};
  // There is no audio input, so even index 0 is refused.
  EXPECT_NE(calls->get_bus_info(component, V3_AUDIO, V3_INPUT, 0, &bus), vst3::RESULT_OK);

  v3_audio_processor* processor = instance_->processor_calls();
  v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
  v3_speaker_arrangement mono = V3_SPEAKER_M;
  // Only stereo is accepted: the call answers true for stereo and false for mono, and the
  // arrangement read back afterwards is still stereo.
  EXPECT_EQ(processor->set_bus_arrangements(instance_->processor, nullptr, 0, &stereo, 1), vst3::RESULT_TRUE);
  EXPECT_EQ(processor->set_bus_arrangements(instance_->processor, nullptr, 0, &mono, 1), vst3::RESULT_FALSE);
  v3_speaker_arrangement arrangement = 0;
  ASSERT_EQ(processor->get_bus_arrangement(instance_->processor, V3_OUTPUT, 0, &arrangement),
            vst3::RESULT_OK);
  EXPECT_EQ(arrangement, stereo);
  // Both sample sizes are accepted here; the processing test below runs each of them.
  EXPECT_EQ(processor->can_process_sample_size(instance_->processor, V3_SAMPLE_32), vst3::RESULT_OK);
  EXPECT_EQ(processor->can_process_sample_size(instance_->processor, V3_SAMPLE_64), vst3::RESULT_OK);
  EXPECT_EQ(processor->get_latency_samples(instance_->processor), 0u);
}

TEST_F(Vst3Host, HasOneHiddenReadOnlyParameter) {
  v3_edit_controller* calls = instance_->controller_calls();
  v3_edit_controller** controller = instance_->controller;
  ASSERT_EQ(calls->get_parameter_count(controller), 1);
  v3_param_info info{};
  // There is one parameter, so index 1 is past the end.
  EXPECT_NE(calls->get_parameter_info(controller, 1, &info), vst3::RESULT_OK);
  ASSERT_EQ(calls->get_parameter_info(controller, 0, &info), vst3::RESULT_OK);
  EXPECT_EQ(info.param_id, 0u);
  EXPECT_EQ(text_of(info.title), "Session revision");
  EXPECT_EQ(info.flags, V3_PARAM_READ_ONLY | V3_PARAM_IS_HIDDEN);
  EXPECT_EQ(info.step_count, 1000000);
  EXPECT_EQ(info.default_normalised_value, 0.0);
  EXPECT_EQ(instance_->revision(), 0.0);

  v3_str_128 text{};
  // With a million steps the normalised value is the revision divided by a million: 42 shows as
  // "42", "1000000" gives 1.0, one more is out of range, text with words is refused, and 0.5 maps
  // back to 500000.
  ASSERT_EQ(calls->get_parameter_string_for_value(controller, 0, 42.0 / 1000000.0, text), vst3::RESULT_OK);
  EXPECT_EQ(text_of(text), "42");
  std::int16_t digits[] = {'1', '0', '0', '0', '0', '0', '0', 0};
  double value = -1;
  ASSERT_EQ(calls->get_parameter_value_for_string(controller, 0, digits, &value), vst3::RESULT_OK);
  EXPECT_EQ(value, 1.0);
  std::int16_t over[] = {'1', '0', '0', '0', '0', '0', '1', 0};
  EXPECT_NE(calls->get_parameter_value_for_string(controller, 0, over, &value), vst3::RESULT_OK);
  std::int16_t words[] = {'1', '2', ' ', 'b', 'a', 'r', 's', 0};
  EXPECT_NE(calls->get_parameter_value_for_string(controller, 0, words, &value), vst3::RESULT_OK);
  EXPECT_EQ(calls->normalised_parameter_to_plain(controller, 0, 0.5), 500000.0);
}

TEST_F(Vst3Host, ActivatesOnlyAtSupportedSampleRates) {
  struct Case {
    double rate;
    bool accepted;
  };
  // Accepted rates run from 8000 to 384000 inclusive; each bound is tried next to the value one
  // past it, and NaN must be refused as well.
  const Case cases[] = {{7999, false},  {8000, true},    {48000, true},
                        {384000, true}, {384001, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(instance_->activate(c.rate), c.accepted) << c.rate;
    // Deactivating after every case, accepted or not, lets the next rate start from an inactive
    // instance.
    instance_->deactivate();
  }
}

// A scanner stops processing as it tears down a plug-in it never activated: done, and quiet.
// Starting processing while inactive stays refused.
TEST_F(Vst3Host, StoppingProcessingWhileInactiveIsDoneQuietly) {
  v3_audio_processor* calls = instance_->processor_calls();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calls->set_processing(instance_->processor, 0), vst3::RESULT_OK);
  ASSERT_TRUE(instance_->activate(48000));
  instance_->deactivate();
  EXPECT_EQ(calls->set_processing(instance_->processor, 0), vst3::RESULT_OK);
  // Stopping while inactive, both before any activation and after a deactivation, must succeed and
  // write nothing to stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  // Starting while inactive is refused with false and exactly one line of diagnostic text.
  EXPECT_EQ(calls->set_processing(instance_->processor, 1), vst3::RESULT_FALSE);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Sorto: IAudioProcessor::setProcessing called while the plug-in is inactive\n");
}

TEST_F(Vst3Host, ProcessesWhateverBlocksTheHostSendsInEitherSampleSize) {
  // Before activation the call is refused.
  EXPECT_EQ(blocks_.run(instance_->processor, 64, std::nullopt), vst3::RESULT_FALSE);
  for (const bool sixty_four : {false, true}) {
    ASSERT_TRUE(instance_->activate(44100, sixty_four ? V3_SAMPLE_64 : V3_SAMPLE_32));
    struct Case {
      std::uint32_t frames;
      std::optional<Vst3Transport> transport;
    };
    // The blocks range from zero frames and single frames up to the largest size, with and without
    // a transport. No session is committed, so every frame must be silent and nothing may go out
    // as events or parameter points.
    const Case cases[] = {
        {0, std::nullopt},
        {1, std::nullopt},
        {511, Vst3Transport{true, 128.0}},
        {4096, Vst3Transport{true, 128.0}},
        {37, Vst3Transport{false, 90.0}},
        {3, std::nullopt},
    };
    for (const Case& c : cases) {
      ASSERT_EQ(blocks_.run(instance_->processor, c.frames, c.transport, sixty_four), vst3::RESULT_OK)
          << c.frames;
      for (std::uint32_t i = 0; i < c.frames; ++i) {
        if (sixty_four) {
          ASSERT_EQ(blocks_.left64[i], 0.0) << i;
          ASSERT_EQ(blocks_.right64[i], 0.0) << i;
        } else {
          ASSERT_EQ(blocks_.left[i], 0.0f) << i;
          ASSERT_EQ(blocks_.right[i], 0.0f) << i;
        }
      }
      // The sample just past the block must still hold 9, the value the test expects there, which
      // shows the processor wrote no further than the block's frames.
      EXPECT_EQ(sixty_four ? blocks_.left64[c.frames] : blocks_.left[c.frames], 9.0)
          << "wrote past the block";
      EXPECT_TRUE(blocks_.events.events.empty());
      EXPECT_TRUE(blocks_.parameters.points.empty());
    }
    // Deactivating before the next pass lets activate choose the other sample size.
    instance_->deactivate();
  }
}

TEST_F(Vst3Host, FreshInstanceSavesTheDefaultState) {
  // A fresh instance's envelope holds revision 0, the view size 1100 by 850, and the default
  // session's document.
  const std::string expected =
      state_envelope(0, R"({"size":[1100,850]})", write_session_document(default_session()));
  EXPECT_EQ(instance_->save(), expected);
  // Writing through a stream of three bytes at a time must give the same bytes.
  EXPECT_EQ(instance_->save(3), expected);
  // The controller keeps no state of its own.
  MemoryStream controller_state;
  EXPECT_EQ(instance_->controller_calls()->get_state(instance_->controller, controller_state.stream()),
            vst3::RESULT_OK);
  EXPECT_TRUE(controller_state.bytes().empty());
}

TEST_F(Vst3Host, StateRoundTripsThroughStreamsOfThreeBytes) {
  const std::string state =
      state_envelope(17, R"({"size":[800,600]})", write_session_document(demo_session()));
  // Reading through three-byte reads sets the revision parameter to 17 and asks the host once to
  // restart for changed parameter values.
  ASSERT_TRUE(instance_->load(state, 3));
  EXPECT_EQ(instance_->revision(), 17.0);
  EXPECT_EQ(host_.restarts, std::vector<std::int32_t>{V3_RESTART_PARAM_VALUES_CHANGED});
  EXPECT_EQ(instance_->save(3), state);

  // A second instance on the same host reads the state one byte at a time and saves identical
  // bytes.
  Vst3Instance other(factory_, host_);
  ASSERT_TRUE(other.load(state, 1));
  EXPECT_EQ(other.save(), state);
}

TEST_F(Vst3Host, StreamErrorsAndBadEnvelopesChangeNothing) {
  const std::string state =
      state_envelope(5, R"({"size":[800,600]})", write_session_document(demo_session()));
  ASSERT_TRUE(instance_->load(state));
  // This stream gets half the state's size as its limit, and set_state must fail on it. The empty,
  // truncated, malformed and overlong texts that follow are refused too, and after all of them the
  // saved state is still the one loaded first.
  MemoryStream broken(state, 3, state.size() / 2);
  EXPECT_NE(instance_->component_calls()->set_state(instance_->component, broken.stream()), vst3::RESULT_OK);
  for (const std::string& text :
       {std::string(), std::string("{"), state.substr(0, state.size() / 2), state + "x"})
    EXPECT_FALSE(instance_->load(text, 7)) << text;
  EXPECT_EQ(instance_->save(), state);

  // An empty stream limited to 100 bytes cannot take the whole state, so get_state must report
  // failure.
  MemoryStream full({}, 3, 100);
  EXPECT_NE(instance_->component_calls()->get_state(instance_->component, full.stream()), vst3::RESULT_OK);
}

// A project moved between hosts of the two formats keeps its state byte for byte.
TEST_F(Vst3Host, StatesCrossBetweenTheClapAndTheVst3Build) {
  LoadedModule clap_module(SORTO_CLAP_PATH);
  ASSERT_TRUE(clap_module.loaded()) << clap_module.error();
  const auto* entry = static_cast<const clap::PluginEntry*>(clap_module.symbol("clap_entry"));
  ASSERT_NE(entry, nullptr);
  // The CLAP entry is initialised before any instance is made. The inner block destroys every CLAP
  // instance before deinit is called at its end.
  ASSERT_TRUE(entry->init(SORTO_CLAP_PATH));
  {
    testing::TestHost clap_host;
    testing::Instance clap_instance(*entry, clap_host);
    ASSERT_NE(clap_instance.plugin, nullptr);
    // Fresh instances of the two builds must save the same default state.
    EXPECT_EQ(clap_instance.save(), instance_->save());

    const std::string state =
        state_envelope(23, R"({"size":[960,700]})", write_session_document(demo_session()));
    ASSERT_TRUE(clap_instance.load(state));
    const std::string from_clap = clap_instance.save().value();
    // The VST3 build reads the CLAP build's save through five-byte reads, takes over its revision
    // 23, and saves the same bytes back.
    ASSERT_TRUE(instance_->load(from_clap, 5));
    EXPECT_EQ(instance_->revision(), 23.0);
    const std::string from_vst3 = instance_->save().value();
    EXPECT_EQ(from_vst3, from_clap);

    testing::Instance back(*entry, clap_host);
    // A new CLAP instance reads the VST3 save and must save the bytes it started from, closing the
    // round trip.
    ASSERT_TRUE(back.load(from_vst3, 5));
    EXPECT_EQ(back.save(), from_clap);
  }
  entry->deinit();
}

}  // namespace
}  // namespace sorto
