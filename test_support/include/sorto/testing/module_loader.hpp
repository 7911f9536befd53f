#pragma once

#include <string>

// The operating system's loader, as a host uses it to open a plug-in module.
namespace sorto::testing {

class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The loader's own explanation when loading failed.
  const std::string& error() const { return error_; }
  // The address of an exported symbol, or null.
  const void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace sorto::testing
