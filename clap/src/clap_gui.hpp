/*
 * Return the plug-in's static gui, timer-support and posix-fd-support extension tables.
 */
#pragma once

#include "sorto/clap/abi.hpp"

namespace sorto {

const clap::PluginGui* gui_extension();
const clap::PluginTimerSupport* timer_support_extension();
const clap::PluginPosixFdSupport* posix_fd_support_extension();

}  // namespace sorto
