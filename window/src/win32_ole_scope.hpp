#pragma once

#include <windows.h>
// after windows.h
#include <ole2.h>

namespace sorto::window {

// OLE on the window's thread while a drag or a drop target lives; a host may have set it up
// already, which counts too.
class OleScope {
 public:
  OleScope() : result_(OleInitialize(nullptr)) {}
  ~OleScope() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;
  // False on a thread of the multithreaded apartment: it can neither drag nor take drops.
  bool usable() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

}  // namespace sorto::window
