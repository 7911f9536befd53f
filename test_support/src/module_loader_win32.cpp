/*
 * Loads a module for tests through the Win32 loader, widening the UTF-8 path for LoadLibraryW. A
 * failed load leaves a null handle and an error text with the system code, and both symbol lookup
 * and freeing skip a null handle.
 */
#include <windows.h>

#include "sorto/testing/module_loader.hpp"

namespace sorto::testing {

LoadedModule::LoadedModule(const std::string& path) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
  HMODULE module = LoadLibraryW(wide.c_str());
  handle_ = reinterpret_cast<void*>(module);
  if (module == nullptr) error_ = "LoadLibraryW failed with error " + std::to_string(GetLastError());
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

const void* LoadedModule::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<const void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

}  // namespace sorto::testing
