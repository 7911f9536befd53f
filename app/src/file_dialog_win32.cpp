#include <windows.h>

#include "sorto/app/operations.hpp"
#include "sorto/text.hpp"

namespace sorto {
namespace {

// Windows shows no file dialog yet; every ask fails with the message that points the user to the
// typed-path fields.
class NoDialogs final : public FileDialogs {
 public:
  DialogOutcome ask(DialogPurpose) override {
    return fail(fill(messages::DIALOG_FAILED, static_cast<unsigned long>(ERROR_CALL_NOT_IMPLEMENTED)));
  }
  void interrupt() override {}
};

}  // namespace

std::unique_ptr<FileDialogs> make_system_file_dialogs() { return std::make_unique<NoDialogs>(); }

}  // namespace sorto
