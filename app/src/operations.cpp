// Placeholder until the worker lands: every operation ends at once.
#include "sorto/app/operations.hpp"

namespace sorto {

OperationRunner::OperationRunner(std::shared_ptr<SessionLink>, std::unique_ptr<FileDialogs>) {}
OperationRunner::~OperationRunner() = default;

Status OperationRunner::run(Operation) { return fail("Wait for the current operation to finish."); }

}  // namespace sorto
