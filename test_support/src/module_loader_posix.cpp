#include <dlfcn.h>

#include "sorto/testing/module_loader.hpp"

namespace sorto::testing {

LoadedModule::LoadedModule(const std::string& path) {
  // RTLD_LOCAL: the module's symbols must not leak into or mix with anything else loaded.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
  }
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

const void* LoadedModule::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace sorto::testing
