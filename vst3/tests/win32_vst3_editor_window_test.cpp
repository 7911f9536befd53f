// Sorto.vst3's view in a real Win32 window: created by the edit controller, attached to a host's
// window, driven by the messages the host's loop dispatches (Windows hosts have no run loop to
// offer), checked by its pixels. Run under wine with an X display (scripts/wine-window-run.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "image_probes.hpp"
#include "vst3_test_host.hpp"
#include "win32_test_window.hpp"

namespace sorto {
namespace {

using testing::height_of;
using testing::HostContext;
using testing::HostFrame;
using testing::HostView;
using testing::HostWindow;
using testing::Image;
using testing::run_message_loop;
using testing::Vst3Instance;
using testing::width_of;

constexpr int SETTLE_MS = 800;  // a few frames on software GL under wine

void* factory() {
  void* loaded = testing::vst3_factory(SORTO_VST3_PATH);
  if (loaded == nullptr) std::abort();
  return loaded;
}

class Win32Vst3EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(window_.handle(), nullptr);
    ASSERT_NE(instance_.controller, nullptr);
    frame_.on_resize = [this](int width, int height) { window_.resize(width, height); };
  }
  v3_result open(const HostView& view) { return view.open(frame_, window_.handle()); }

  HostWindow window_{1100, 850};
  HostContext host_;
  Vst3Instance instance_{factory(), host_};
  HostFrame frame_{false};
};

TEST_F(Win32Vst3EditorWindow, OpensInTheHostsWindowAndFollowsResizes) {
  HostView view(instance_);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->is_platform_type_supported(view.get(), V3_VIEW_PLATFORM_TYPE_HWND), vst3::RESULT_TRUE);
  EXPECT_EQ(view->is_platform_type_supported(view.get(), V3_VIEW_PLATFORM_TYPE_X11), vst3::RESULT_FALSE);
  ASSERT_EQ(open(view), vst3::RESULT_OK);
  run_message_loop(SETTLE_MS);
  Image image = window_.capture();
  EXPECT_EQ(image.width, 1100);
  EXPECT_TRUE(testing::shows_accent_mark(image));

  EXPECT_EQ(view.set_content_scale(2), vst3::RESULT_OK);
  ASSERT_FALSE(frame_.resize_requests.empty());
  EXPECT_EQ(width_of(frame_.resize_requests.back()), 2200);
  EXPECT_EQ(height_of(frame_.resize_requests.back()), 1700);
  run_message_loop(SETTLE_MS);
  image = window_.capture();
  EXPECT_EQ(image.width, 2200);
  EXPECT_TRUE(testing::shows_accent_mark(image));
  EXPECT_EQ(view.set_content_scale(1), vst3::RESULT_OK);

  window_.resize(1300, 900);
  v3_view_rect bigger{0, 0, 1300, 900};
  EXPECT_EQ(view->on_size(view.get(), &bigger), vst3::RESULT_OK);
  run_message_loop(SETTLE_MS);
  image = window_.capture();
  EXPECT_EQ(image.width, 1300);
  EXPECT_EQ(image.height, 900);
  EXPECT_TRUE(testing::shows_accent_mark(image));

  EXPECT_EQ(view.close(), vst3::RESULT_OK);
  EXPECT_EQ(window_.child(), nullptr);
}

TEST_F(Win32Vst3EditorWindow, OpensAndClosesTwentyTimesWhileActive) {
  ASSERT_TRUE(instance_.activate(48000));
  const std::uint32_t held = instance_.references();
  for (int round = 0; round < 20; ++round) {
    HostView view(instance_);
    ASSERT_TRUE(view) << "round " << round;
    ASSERT_EQ(open(view), vst3::RESULT_OK) << "round " << round;
    run_message_loop(60);
    EXPECT_EQ(view.close(), vst3::RESULT_OK);
    EXPECT_EQ(window_.child(), nullptr) << "round " << round;
  }
  run_message_loop(50);  // no timer message reaches a window that is gone
  EXPECT_EQ(instance_.references(), held);
}

}  // namespace
}  // namespace sorto
