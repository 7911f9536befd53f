// Writes PNG pictures of the editor's screens, painted without a window:
//   sorto_editor_pictures DIR
#include <cstdio>
#include <string>

#include "editor_driver.hpp"
#include "sorto/story.hpp"

using sorto::editor::testing::EditorDriver;

namespace {

// Writes the driver's current picture as name.png in folder. It prints the path on success and an
// error to stderr on failure.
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

// Steps the editor through each screen by clicking labels, saving a picture after each step.
// Because saves use ok && save(...), a failed save skips every later save, but the clicks still
// run. The program exits 2 on wrong usage and 1 if any save failed.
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
  driver.click("GENERATION");
  ok = ok && save(driver, folder, "generation");
  driver.click("Scale");
  ok = ok && save(driver, folder, "scale-menu");
  driver.click("Scale/Major");
  driver.click("HARMONY");
  driver.click("Progression");
  ok = ok && save(driver, folder, "harmony");
  driver.click("chord-quality", 1);
  ok = ok && save(driver, folder, "chord-quality-menu");
  driver.click("chord-quality/Minor 7");
  driver.click("chord-root", 2);
  driver.click("chord-root/C♯");
  ok = ok && save(driver, folder, "harmony-edited");
  return ok ? 0 : 1;
}
