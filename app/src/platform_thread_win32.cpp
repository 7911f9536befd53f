#include <windows.h>

#include <string>

#include "platform_thread.hpp"

namespace sorto::platform {

void name_this_thread(const char* name) {
  // SetThreadDescription exists from Windows 10 version 1607 on, so it is looked up, not linked.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const FARPROC found = ::GetProcAddress(kernel, "SetThreadDescription");
  if (found == nullptr) return;
  // Through void(*)(), which converts to any function pointer type without a warning.
  const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(found));
  std::wstring wide;
  for (const char* c = name; *c != '\0'; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  set_description(::GetCurrentThread(), wide.c_str());
}

}  // namespace sorto::platform
