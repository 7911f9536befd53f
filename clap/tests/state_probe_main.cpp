// A host program for comparing builds: loads a plug-in module, gives it a session as the state a
// host would restore, drives a few process blocks and prints what the module reports and saves.
// Builds for different platforms must print the same bytes for the same session.
//   sorto_state_probe MODULE SESSION_FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "sorto/testing/module_loader.hpp"
#include "test_host.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

namespace clap = sorto::clap;
namespace testing = sorto::testing;

int fail(const std::string& message) {
  std::fprintf(stderr, "sorto_state_probe: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: sorto_state_probe MODULE SESSION_FILE");
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ifstream file(argv[2], std::ios::binary);
  const std::string session(std::istreambuf_iterator<char>(file), {});
  if (!file) return fail(std::string("cannot read ") + argv[2]);

  const testing::LoadedModule module(argv[1]);
  if (!module.loaded()) return fail(module.error());
  const auto* entry = static_cast<const clap::PluginEntry*>(module.symbol("clap_entry"));
  if (entry == nullptr || !entry->init(argv[1])) return fail("no usable clap_entry");

  int status = 0;
  {
    testing::TestHost host;
    testing::Instance instance(*entry, host);
    if (instance.plugin == nullptr) {
      entry->deinit();
      return fail("the factory made no plug-in");
    }
    const clap::PluginDescriptor& descriptor = *instance.plugin->desc;
    std::cout << descriptor.id << ' ' << descriptor.name << ' ' << descriptor.version << '\n';

    const bool loaded = instance.load(testing::state_envelope(7, R"({"size":[900,700]})", session), 5);
    std::cout << "loaded: " << (loaded ? "yes" : "no") << '\n';

    testing::Blocks blocks;
    long nonzero = 0;
    std::size_t events = 0;
    if (instance.activate(48000) && testing::Blocks::start_processing(instance.plugin)) {
      for (int block = 0; block < 16; ++block) {
        blocks.run(instance.plugin, 512, testing::Transport{block >= 4, 128.0});
        for (std::uint32_t i = 0; i < 512; ++i)
          nonzero += (blocks.left[i] != 0.0f) + (blocks.right[i] != 0.0f);
        events += blocks.events.events.size();
      }
      testing::Blocks::stop_processing(instance.plugin);
      instance.deactivate();
      std::cout << "processed: " << nonzero << " nonzero samples, " << events << " events\n";
    } else {
      status = fail("activation failed");
    }

    const auto saved = instance.save(3);
    if (!saved) status = fail("saving the state failed");
    std::cout << "state: " << saved.value_or("") << '\n';
    // What a host restores from the saved state must save the same bytes again.
    testing::Instance restored(*entry, host);
    const bool round_trip = saved && restored.load(*saved) && restored.save() == saved;
    std::cout << "round trip: " << (round_trip ? "identical" : "different") << '\n';
    if (!round_trip) status = 1;
  }
  entry->deinit();
  return status;
}
