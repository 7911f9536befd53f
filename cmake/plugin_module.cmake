# A plug-in module exports only the symbols its version script names (on ELF platforms) and
# keeps every library it links inside, so two plug-ins in one host never share a symbol.
function(sorto_export_only target version_script)
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${version_script}"
      "LINKER:--exclude-libs,ALL"
      "LINKER:--no-undefined"
    )
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  endif()
endfunction()

# `cmake --install` puts the plug-in FILE (a module, or a bundle folder with TYPE DIRECTORY) into
# the per-user folder of its FORMAT, or into the folder the cache variable VARIABLE names. The
# folder is looked up when installing, on the machine that installs, so a build configured
# elsewhere (a cross build, a CI machine) does not carry its environment along. Each platform's
# folder is an environment variable and a path below it: WINDOWS, MACOS and LINUX, each "VAR;tail".
function(sorto_install_plugin)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORMAT;VARIABLE;TYPE;FILE;WINDOWS;MACOS;LINUX" "")
  set(${arg_VARIABLE} "" CACHE PATH "Folder where cmake --install puts ${arg_NAME} (empty: the per-user ${arg_FORMAT} folder)")
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(place ${arg_WINDOWS})
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    set(place ${arg_MACOS})
  else()
    set(place ${arg_LINUX})
  endif()
  list(GET place 0 sorto_base)
  list(GET place 1 sorto_tail)
  set(sorto_dir "${${arg_VARIABLE}}")
  set(sorto_name ${arg_NAME})
  set(sorto_format ${arg_FORMAT})
  set(sorto_variable ${arg_VARIABLE})
  set(sorto_type ${arg_TYPE})
  set(sorto_file "${arg_FILE}")
  string(CONFIGURE [[
  set(sorto_dir "@sorto_dir@")
  if(NOT sorto_dir)
    if(NOT DEFINED ENV{@sorto_base@} OR "$ENV{@sorto_base@}" STREQUAL "")
      message(FATAL_ERROR "@sorto_base@ is not set, so the per-user @sorto_format@ folder is unknown here; "
                          "configure with -D@sorto_variable@=DIR to say where @sorto_name@ goes.")
    endif()
    string(REPLACE "\\" "/" sorto_dir "$ENV{@sorto_base@}/@sorto_tail@")
  endif()
  file(INSTALL DESTINATION "${sorto_dir}" TYPE @sorto_type@ FILES "@sorto_file@")
  message(STATUS "@sorto_name@ is in ${sorto_dir}; rescan plug-ins in your host to find it.")
]] code @ONLY)
  install(CODE "${code}")
endfunction()
