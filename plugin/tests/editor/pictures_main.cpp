// Writes PNG pictures of the editor's screens, painted without a window:
//   sorto_editor_pictures DIR
#include <cstdio>
#include <string>

#include "editor_driver.hpp"
#include "sorto/story.hpp"

using sorto::editor::testing::EditorDriver;

namespace {

bool save(EditorDriver& driver, const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name + ".png";
  if (!write_png(driver.picture(), path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorto_editor_pictures DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  EditorDriver driver;
  driver.frame();
  bool ok = save(driver, folder, "welcome");
  driver.click("Load the demo");
  ok = ok && save(driver, folder, "demo");
  driver.click("Play");
  driver.play_audio(60);
  ok = ok && save(driver, folder, "demo-playing");
  driver.click("Stop");
  driver.click("Add block");
  ok = ok && save(driver, folder, "add-block-menu");
  driver.click_at(1, 1);  // closes the menu
  driver.click("motif card");
  // Lock two notes: the first as a whole note, the third by its pitch.
  const auto roll = driver.items().find("motif roll");
  driver.click("Pitch");
  if (roll) {
    driver.frame();
  }
  ok = ok && save(driver, folder, "motif");
  return ok ? 0 : 1;
}
