// Sorto.vst3's view in a real X11 window: created by the edit controller, attached to a host
// window, driven by the test host's run loop, checked by its pixels. Without DISPLAY it runs its
// own virtual X server. With --screenshot FILE it writes the opened view as a PNG instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image_probes.hpp"
#include "sorto/testing/png_writer.hpp"
#include "vst3_test_host.hpp"
#include "window_test_main.hpp"
#include "x11_test_window.hpp"

namespace sorto {
namespace {

using testing::height_of;
using testing::HostContext;
using testing::HostFrame;
using testing::HostView;
using testing::HostWindow;
using testing::Image;
using testing::Vst3Instance;
using testing::width_of;

constexpr int SETTLE_MS = 600;  // long enough for a few frames on software GL
constexpr std::uint64_t FRAME_TIMER_MS = 16;

void* factory() {
  void* loaded = testing::vst3_factory(SORTO_VST3_PATH);
  if (loaded == nullptr) std::abort();
  return loaded;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

class Vst3EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.ok());
    ASSERT_NE(instance_.controller, nullptr);
    frame_.on_resize = [this](int width, int height) { window_.resize(width, height); };
  }
  v3_result open(const HostView& view) { return view.open(frame_, reinterpret_cast<void*>(window_.id())); }
  void run(int milliseconds) {
    frame_.run(milliseconds, [this] { window_.pump(); });
  }
  // Nothing of the view is left in the host: no timer, handler, run loop reference or window.
  void expect_nothing_left() {
    EXPECT_TRUE(frame_.timers.empty());
    EXPECT_TRUE(frame_.watches.empty());
    EXPECT_EQ(frame_.run_loop_references, 0);
    run(50);
    EXPECT_TRUE(window_.children().empty());
  }

  HostWindow window_{1100, 850};
  HostContext host_;
  Vst3Instance instance_{factory(), host_};
  HostFrame frame_;
};

TEST_F(Vst3EditorWindow, OpensInTheHostsWindowAndFollowsResizes) {
  HostView view(instance_);
  ASSERT_TRUE(view);
  EXPECT_FALSE(HostView(instance_)) << "a second view of the same plug-in";
  EXPECT_EQ(instance_.controller_calls()->create_view(instance_.controller, "other"), nullptr);
  EXPECT_EQ(view->is_platform_type_supported(view.get(), V3_VIEW_PLATFORM_TYPE_X11), vst3::RESULT_TRUE);
  EXPECT_EQ(view->is_platform_type_supported(view.get(), V3_VIEW_PLATFORM_TYPE_HWND), vst3::RESULT_FALSE);
  EXPECT_EQ(view->can_resize(view.get()), vst3::RESULT_TRUE);
  EXPECT_EQ(view->on_focus(view.get(), 1), vst3::RESULT_FALSE);
  EXPECT_EQ(view->on_key_down(view.get(), 'a', 0, 0), vst3::RESULT_FALSE);
  EXPECT_EQ(width_of(view.size()), 1100);
  EXPECT_EQ(height_of(view.size()), 850);
  v3_result off_the_main_thread = vst3::RESULT_OK;
  std::thread([&] {
    v3_view_rect rect{};
    off_the_main_thread = view->get_size(view.get(), &rect);
  }).join();
  EXPECT_EQ(off_the_main_thread, vst3::RESULT_FALSE);

  ASSERT_EQ(open(view), vst3::RESULT_OK);
  ASSERT_EQ(frame_.timers.size(), 1u);
  EXPECT_EQ(frame_.timers[0].period_ms, FRAME_TIMER_MS);
  EXPECT_EQ(frame_.watches.size(), 1u) << "the X connection's fd";
  run(SETTLE_MS);
  Image image = window_.capture();
  EXPECT_EQ(image.width, 1100);
  EXPECT_TRUE(testing::shows_accent_mark(image));

  // At twice the scale the editor asks the frame for twice the pixels.
  EXPECT_EQ(view.set_content_scale(2), vst3::RESULT_OK);
  ASSERT_FALSE(frame_.resize_requests.empty());
  EXPECT_EQ(width_of(frame_.resize_requests.back()), 2200);
  EXPECT_EQ(height_of(frame_.resize_requests.back()), 1700);
  EXPECT_EQ(width_of(view.size()), 2200);
  run(SETTLE_MS);
  image = window_.capture();
  EXPECT_EQ(image.width, 2200);
  const testing::Found mark = testing::find_color(image, testing::ACCENT, testing::Box{0, 0, 160, 120});
  EXPECT_NEAR(mark.box.height(), 48, 4) << "the accent mark at twice its size";
  EXPECT_EQ(view.set_content_scale(0), vst3::RESULT_FALSE);
  EXPECT_EQ(view.set_content_scale(1), vst3::RESULT_OK);
  EXPECT_EQ(width_of(frame_.resize_requests.back()), 1100);

  // The host resizes: the editor's limits first, then its window and onSize.
  struct Case {
    int width, height, allowed_width, allowed_height;
  };
  const Case constraints[] = {{1300, 900, 1300, 900}, {100, 100, 900, 640}, {-5, 20000, 900, 8192}};
  for (const Case& c : constraints) {
    v3_view_rect rect{10, 20, 10 + c.width, 20 + c.height};
    EXPECT_EQ(view->check_size_constraint(view.get(), &rect), vst3::RESULT_OK);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(width_of(rect), c.allowed_width) << c.width;
    EXPECT_EQ(height_of(rect), c.allowed_height) << c.height;
  }
  window_.resize(1300, 900);
  v3_view_rect bigger{0, 0, 1300, 900};
  EXPECT_EQ(view->on_size(view.get(), &bigger), vst3::RESULT_OK);
  run(SETTLE_MS);
  EXPECT_EQ(width_of(view.size()), 1300);
  image = window_.capture();
  EXPECT_EQ(image.width, 1300);
  EXPECT_EQ(image.height, 900);
  EXPECT_TRUE(testing::shows_accent_mark(image));

  EXPECT_EQ(view.close(), vst3::RESULT_OK);
  expect_nothing_left();
  EXPECT_EQ(view->removed(view.get()), vst3::RESULT_FALSE) << "removed twice";
}

// The size the user gave the view is the project's: saved with the state, restored with it.
TEST_F(Vst3EditorWindow, TheSizeIsSavedWithTheState) {
  std::optional<std::string> state;
  {
    HostView view(instance_);
    ASSERT_EQ(open(view), vst3::RESULT_OK);
    v3_view_rect rect{0, 0, 1234, 777};
    window_.resize(1234, 777);
    ASSERT_EQ(view->on_size(view.get(), &rect), vst3::RESULT_OK);
    run(100);
    view.close();
    EXPECT_EQ(host_.dirty_marks, 1);
    state = instance_.save();
  }
  ASSERT_TRUE(state);
  HostContext other_host;
  Vst3Instance other(factory(), other_host);
  ASSERT_TRUE(other.load(*state));
  HostView view(other);
  EXPECT_EQ(width_of(view.size()), 1234);
  EXPECT_EQ(height_of(view.size()), 777);
}

TEST_F(Vst3EditorWindow, OpensAndClosesTwentyTimesWhileActive) {
  ASSERT_TRUE(instance_.activate(48000));
  const std::size_t descriptors = open_descriptors();
  const std::uint32_t held = instance_.references();
  for (int round = 0; round < 20; ++round) {
    HostView view(instance_);
    ASSERT_TRUE(view) << "round " << round;
    ASSERT_EQ(open(view), vst3::RESULT_OK) << "round " << round;
    run(60);
    // Some hosts detach and attach the same view again.
    if (round % 5 == 0) {
      ASSERT_EQ(view.close(), vst3::RESULT_OK);
      ASSERT_EQ(open(view), vst3::RESULT_OK) << "round " << round;
      run(60);
    }
    EXPECT_EQ(view.close(), vst3::RESULT_OK);
    EXPECT_TRUE(frame_.timers.empty()) << "round " << round;
  }
  expect_nothing_left();
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(instance_.references(), held);
}

// A Linux host without a run loop could never drive the window: the view is not attached.
TEST_F(Vst3EditorWindow, AHostWithoutARunLoopGetsNoWindow) {
  HostFrame no_loop(false);
  HostView view(instance_);
  ASSERT_TRUE(view);
  EXPECT_EQ(view.open(no_loop, reinterpret_cast<void*>(window_.id())), vst3::RESULT_FALSE);
  EXPECT_TRUE(window_.children().empty());
  view->set_frame(view.get(), nullptr);
  EXPECT_EQ(view->attached(view.get(), reinterpret_cast<void*>(window_.id()), V3_VIEW_PLATFORM_TYPE_X11),
            vst3::RESULT_FALSE)
      << "no frame at all";
  EXPECT_EQ(view->removed(view.get()), vst3::RESULT_FALSE);
  // The same view opens once the host offers one.
  EXPECT_EQ(open(view), vst3::RESULT_OK);
  run(SETTLE_MS);
  EXPECT_TRUE(testing::shows_accent_mark(window_.capture()));
  view.close();
  expect_nothing_left();
}

// The view keeps the plug-in: a host that terminates and releases the plug-in first leaves a
// view that still closes cleanly.
TEST_F(Vst3EditorWindow, OutlivesThePluginsInterfaces) {
  HostContext host;
  auto instance = std::make_unique<Vst3Instance>(factory(), host);
  ASSERT_TRUE(instance->activate(48000));
  HostView view(*instance);
  ASSERT_EQ(open(view), vst3::RESULT_OK);
  run(100);
  instance.reset();
  run(100);
  EXPECT_EQ(view.close(), vst3::RESULT_OK);
  view.release();
  expect_nothing_left();
}

// The opened view on the welcome screen, as a PNG.
int take_screenshot(const std::string& path) {
  HostWindow window(1100, 850);
  HostContext host;
  Vst3Instance instance(factory(), host);
  HostFrame frame;
  HostView view(instance);
  frame.on_resize = [&window](int width, int height) { window.resize(width, height); };
  if (!window.ok() || !view || view.open(frame, reinterpret_cast<void*>(window.id())) != vst3::RESULT_OK) {
    std::fprintf(stderr, "the view did not open\n");
    return 1;
  }
  frame.run(SETTLE_MS, [&window] { window.pump(); });
  const Image image = window.capture();
  view.close();
  if (!testing::write_png(path, image.width, image.height, image.rgb)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s: %d x %d\n", path.c_str(), image.width, image.height);
  return 0;
}

}  // namespace
}  // namespace sorto

int main(int argc, char** argv) {
  return sorto::testing::run_window_test_program(
      argc, argv,
      [](const std::vector<std::string>& arguments,
         const sorto::testing::VirtualDisplay&) -> std::optional<int> {
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
          if (arguments[i] == "--screenshot") return sorto::take_screenshot(arguments[i + 1]);
        }
        return std::nullopt;
      });
}
