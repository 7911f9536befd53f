#pragma once

#include "sorto/vst3/interfaces.hpp"

namespace sorto {

// The functions behind each interface of the plug-in object (vst3_binding.cpp), each forwarding
// to the Vst3Plugin past the guard.
extern const vst3::ComponentVtable COMPONENT_VTABLE;
extern const vst3::ProcessorVtable PROCESSOR_VTABLE;
extern const vst3::ControllerVtable CONTROLLER_VTABLE;
extern const vst3::RequirementsVtable REQUIREMENTS_VTABLE;

}  // namespace sorto
