#pragma once

// The symbols the plug-in module exports; hosts find them by these exact names.
#if defined(_WIN32)
#define SORTO_VST3_EXPORT __declspec(dllexport)
#else
#define SORTO_VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// The factory, as its FUnknown interface pointer; it lives as long as the module.
SORTO_VST3_EXPORT void* GetPluginFactory();
#if defined(_WIN32)
SORTO_VST3_EXPORT bool InitDll();
SORTO_VST3_EXPORT bool ExitDll();
#else
SORTO_VST3_EXPORT bool ModuleEntry(void* library_handle);
SORTO_VST3_EXPORT bool ModuleExit();
#endif
}
