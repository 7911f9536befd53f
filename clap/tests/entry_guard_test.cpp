// Every host entry point refuses a call from the wrong thread or in the wrong lifecycle state with
// its documented failure value and one log line, and stops exceptions at the boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sorto/clap/entry.hpp"
#include "test_host.hpp"

namespace sorto {
namespace {

using testing::Blocks;
using testing::TestHost;

class EntryGuard : public ::testing::Test {
 protected:
  const clap::Plugin* plugin() const { return instance_.plugin; }

  template <class Extension>
  const Extension& extension(const char* id) const {
    const Extension* found = instance_.extension<Extension>(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
  }

  // The host's log lines that name `entry`.
  std::vector<std::string> logged(const std::string& entry) const {
    std::vector<std::string> lines;
    for (const std::string& line : host_.log) {
      if (line.rfind(entry + " ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  TestHost host_;
  testing::Instance instance_{clap_entry, host_};
};

// A call the host makes before it may: refused in every build, logged once however often it comes.
TEST_F(EntryGuard, CallsInTheWrongStateAreRefusedAndLoggedOnce) {
  const auto& ports_config = extension<clap::PluginAudioPortsConfig>(clap::EXT_AUDIO_PORTS_CONFIG);
  Blocks blocks;
  struct Case {
    std::string entry;
    std::function<bool()> refused;  // makes the call, true when it answered with its failure value
    std::string state;
  };
  const std::string inactive = "the plug-in is inactive";
  std::vector<Case> cases = {
      {"clap_plugin.init", [&] { return !plugin()->init(plugin()); }, inactive},
      {"clap_plugin.start_processing", [&] { return !Blocks::start_processing(plugin()); }, inactive},
      {"clap_plugin.process", [&] { return blocks.run(plugin(), 64, std::nullopt) == clap::PROCESS_ERROR; },
       inactive},
      {"clap_plugin.reset",
       [&] {
         Blocks::reset(plugin());
         return true;
       },
       inactive},
      {"clap_plugin.deactivate",
       [&] {
         plugin()->deactivate(plugin());
         return true;
       },
       inactive},
  };
#ifdef SORTO_WITH_EDITOR
  const auto& gui = extension<clap::PluginGui>(clap::EXT_GUI);
  const std::vector<Case> without_editor = {
      {"clap_plugin_gui.get_size",
       [&] {
         std::uint32_t width = 0;
         std::uint32_t height = 0;
         return !gui.get_size(plugin(), &width, &height);
       },
       "the editor is not created"},
      {"clap_plugin_gui.show", [&] { return !gui.show(plugin()); }, "the editor is not created"},
      {"clap_plugin_gui.destroy",
       [&] {
         gui.destroy(plugin());
         return true;
       },
       "the editor is not created"},
  };
  cases.insert(cases.end(), without_editor.begin(), without_editor.end());
#endif
  for (const Case& c : cases) {
    EXPECT_TRUE(c.refused()) << c.entry;
    EXPECT_TRUE(c.refused()) << c.entry;
    EXPECT_EQ(logged(c.entry), std::vector<std::string>{c.entry + " called while " + c.state});
  }

  ASSERT_TRUE(instance_.activate(48000));
  EXPECT_FALSE(plugin()->activate(plugin(), 48000, 1, 4096));
  EXPECT_FALSE(ports_config.select(plugin(), 0));
  EXPECT_EQ(logged("clap_plugin.activate"),
            std::vector<std::string>{"clap_plugin.activate called while the plug-in is active"});
  EXPECT_EQ(
      logged("clap_plugin_audio_ports_config.select"),
      std::vector<std::string>{"clap_plugin_audio_ports_config.select called while the plug-in is active"});

  // The refusals left the plug-in as it was: it plays once the host calls in order.
  EXPECT_EQ(blocks.run(plugin(), 64, std::nullopt), clap::PROCESS_CONTINUE);
}

// A thread CLAP does not give the call: refused in debug builds, which check threads.
TEST_F(EntryGuard, CallsFromTheWrongThreadAreRefusedAndLoggedInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread checks are part of debug builds only";
#endif
  const auto& params = extension<clap::PluginParams>(clap::EXT_PARAMS);
  const auto& state = extension<clap::PluginState>(clap::EXT_STATE);
  testing::EventQueue queue;
  testing::InputList inputs;
  testing::WriteStream stream(1 << 20);
  bool activated = true;
  std::uint32_t count = 1;
  bool saved = true;
  std::thread other([&] {
    activated = plugin()->activate(plugin(), 48000, 1, 4096);
    count = params.count(plugin());
    saved = state.save(plugin(), stream.stream());
    params.flush(plugin(), inputs.input(), queue.output());  // inactive: the main thread's call
  });
  other.join();
  EXPECT_FALSE(activated);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(stream.bytes().empty());
  for (const char* entry : {"clap_plugin.activate", "clap_plugin_params.count", "clap_plugin_state.save",
                            "clap_plugin_params.flush"}) {
    EXPECT_EQ(logged(entry),
              std::vector<std::string>{std::string(entry) + " called outside the main thread"});
  }

  // The audio thread's calls from the main thread.
  ASSERT_TRUE(instance_.activate(48000));
  const clap::Process empty{};
  EXPECT_EQ(plugin()->process(plugin(), &empty), clap::PROCESS_ERROR);
  EXPECT_FALSE(plugin()->start_processing(plugin()));
  plugin()->reset(plugin());
  for (const char* entry : {"clap_plugin.process", "clap_plugin.start_processing", "clap_plugin.reset"}) {
    EXPECT_EQ(logged(entry),
              std::vector<std::string>{std::string(entry) + " called outside the audio thread"});
  }
  Blocks blocks;
  EXPECT_EQ(blocks.run(plugin(), 64, std::nullopt), clap::PROCESS_CONTINUE);
}

// The host's stream throws: the exception ends at the boundary as a failed save, logged once.
TEST_F(EntryGuard, ExceptionsStopAtTheBoundary) {
  const auto& state = extension<clap::PluginState>(clap::EXT_STATE);
  clap::OStream throwing{nullptr, [](const clap::OStream*, const void*, std::uint64_t) -> std::int64_t {
                           throw std::runtime_error("stream broke");
                         }};
  EXPECT_FALSE(state.save(plugin(), &throwing));
  EXPECT_FALSE(state.save(plugin(), &throwing));
  EXPECT_EQ(
      logged("clap_plugin_state.save"),
      std::vector<std::string>{"clap_plugin_state.save failed: an exception was stopped at the boundary"});
  EXPECT_TRUE(instance_.save().has_value());
}

}  // namespace
}  // namespace sorto
