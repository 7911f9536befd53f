// The module's factory and entry points. Hosts call these while scanning many plug-ins: no files,
// no JSON, no graphics.
#include <cstdio>
#include <cstring>

#include "sorto/plugin/identity.hpp"
#include "sorto/vst3/entry.hpp"
#include "sorto/vst3/interfaces.hpp"
#include "vst3_plugin.hpp"

namespace sorto {
namespace {

// snprintf cuts the text to the field and always terminates it, so an overlong name stays a valid
// C string.
template <std::size_t N>
void copy_text(char (&target)[N], const char* text) {
  std::snprintf(target, N, "%s", text);
}

// The vtable pointer is the object's first and only member, so the factory's address is the
// interface pointer hosts call through.
struct Factory {
  const vst3::FactoryVtable* vtable;
};

// The factory lives as long as the module: references do not count.
v3_result V3_API factory_query_interface(void* self, const v3_tuid iid, void** object) {
  if (object == nullptr) return vst3::INVALID_ARGUMENT;
  const bool ours = vst3::same_iid(iid, v3_funknown_iid) || vst3::same_iid(iid, v3_plugin_factory_iid) ||
                    vst3::same_iid(iid, v3_plugin_factory_2_iid);
  *object = ours ? self : nullptr;
  return ours ? vst3::RESULT_OK : vst3::NO_INTERFACE;
}
std::uint32_t V3_API factory_ref(void*) { return 1; }
std::uint32_t V3_API factory_unref(void*) { return 1; }

v3_result V3_API get_factory_info(void*, v3_factory_info* info) {
  if (info == nullptr) return vst3::INVALID_ARGUMENT;
  *info = v3_factory_info{};
  copy_text(info->vendor, PLUGIN_VENDOR);
  copy_text(info->url, "");
  copy_text(info->email, "");
  info->flags = vst3::FACTORY_UNICODE;
  return vst3::RESULT_OK;
}

// The one class has index 0, and get_class_info and get_class_info_2 refuse any other.
std::int32_t V3_API num_classes(void*) { return 1; }

void fill_class_info(v3_class_info& info) {
  info = v3_class_info{};
  std::memcpy(info.class_id, vst3::CLASS_ID, sizeof(v3_tuid));
  info.cardinality = vst3::MANY_INSTANCES;
  copy_text(info.category, vst3::AUDIO_MODULE_CLASS);
  copy_text(info.name, PLUGIN_NAME);
}

v3_result V3_API get_class_info(void*, std::int32_t index, v3_class_info* info) {
  if (index != 0 || info == nullptr) return vst3::INVALID_ARGUMENT;
  fill_class_info(*info);
  return vst3::RESULT_OK;
}

// The out pointer is cleared first, so every failure, including an unknown class, leaves the
// caller holding null.
v3_result V3_API create_instance(void*, const v3_tuid class_id, const v3_tuid iid, void** object) {
  if (object == nullptr) return vst3::INVALID_ARGUMENT;
  *object = nullptr;
  if (class_id == nullptr || iid == nullptr || !vst3::same_iid(class_id, vst3::CLASS_ID))
    return vst3::NO_INTERFACE;
  return create_plugin(iid, object);
}

// Processor and controller are one object, so the class cannot be split across computers.
v3_result V3_API get_class_info_2(void*, std::int32_t index, v3_class_info_2* info) {
  // Built from the same fill_class_info as get_class_info, so the two listings cannot disagree on
  // id, cardinality, category or name.
  if (index != 0 || info == nullptr) return vst3::INVALID_ARGUMENT;
  v3_class_info first;
  fill_class_info(first);
  *info = v3_class_info_2{};
  std::memcpy(info->class_id, first.class_id, sizeof(v3_tuid));
  info->cardinality = first.cardinality;
  copy_text(info->category, first.category);
  copy_text(info->name, first.name);
  info->class_flags = 0;
  copy_text(info->sub_categories, vst3::INSTRUMENT_SUBCATEGORIES);
  copy_text(info->vendor, PLUGIN_VENDOR);
  copy_text(info->version, PLUGIN_VERSION);
  copy_text(info->sdk_version, vst3::SDK_VERSION);
  return vst3::RESULT_OK;
}

// Aggregate order follows FactoryVtable, and within each part the interface's slot order, so a
// swapped entry would be called under the wrong name.
constexpr vst3::FactoryVtable FACTORY_VTABLE = {
    {factory_query_interface, factory_ref, factory_unref},
    {get_factory_info, num_classes, get_class_info, create_instance},
    {get_class_info_2},
};

const Factory FACTORY = {&FACTORY_VTABLE};

}  // namespace
}  // namespace sorto

// The const_cast only satisfies the C signature; none of the factory's functions writes through
// self.
void* GetPluginFactory() { return const_cast<sorto::Factory*>(&sorto::FACTORY); }

#if defined(_WIN32)
// Nothing to set up or tear down, so loading and unloading always report success.
bool InitDll() { return true; }
bool ExitDll() { return true; }
#else
// The same on other platforms: the library handle is ignored and entry and exit only report
// success.
bool ModuleEntry(void*) { return true; }
bool ModuleExit() { return true; }
#endif
