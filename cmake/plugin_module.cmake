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
# the folder the cache variable VARIABLE names or, when that is empty, the folder of its FORMAT.
# On Windows that is the system-wide one (Common Files\FORMAT), which every host searches, when the
# installing user may write there, else the per-user one, which the host must be told about; on
# macOS and Linux the per-user one. The folders are looked up when installing, on the machine that
# installs, so a build configured elsewhere (a cross build, a CI machine) does not carry its
# environment along. Each folder is an environment variable and a path below it, "VAR;tail":
# WINDOWS_SYSTEM, and WINDOWS, MACOS and LINUX for the per-user ones.
function(sorto_install_plugin)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORMAT;VARIABLE;TYPE;FILE;WINDOWS_SYSTEM;WINDOWS;MACOS;LINUX" "")
  set(${arg_VARIABLE} "" CACHE PATH "Folder where cmake --install puts ${arg_NAME} (empty: the ${arg_FORMAT} folder of the platform)")
  set(sorto_system_base "")
  set(sorto_system_tail "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(place ${arg_WINDOWS})
    list(GET arg_WINDOWS_SYSTEM 0 sorto_system_base)
    list(GET arg_WINDOWS_SYSTEM 1 sorto_system_tail)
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
  set(sorto_hint "rescan plug-ins in your host to find it.")
  set(sorto_system_dir "")
  if(NOT sorto_dir AND NOT "@sorto_system_base@" STREQUAL "" AND NOT "$ENV{@sorto_system_base@}" STREQUAL "")
    string(REPLACE "\\" "/" sorto_system_dir "$ENV{@sorto_system_base@}/@sorto_system_tail@")
    # Writable when the folder can be made and a file created in it; the probe leaves nothing behind.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${sorto_system_dir}" RESULT_VARIABLE made
                    OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${sorto_system_dir}/.sorto-write-probe" RESULT_VARIABLE touched
                    OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE "${sorto_system_dir}/.sorto-write-probe")
    if(made EQUAL 0 AND touched EQUAL 0)
      set(sorto_dir "${sorto_system_dir}")
    endif()
  endif()
  if(NOT sorto_dir)
    if(NOT DEFINED ENV{@sorto_base@} OR "$ENV{@sorto_base@}" STREQUAL "")
      message(FATAL_ERROR "@sorto_base@ is not set, so the per-user @sorto_format@ folder is unknown here; "
                          "configure with -D@sorto_variable@=DIR to say where @sorto_name@ goes.")
    endif()
    string(REPLACE "\\" "/" sorto_dir "$ENV{@sorto_base@}/@sorto_tail@")
    if(sorto_system_dir)
      string(REPLACE "/" "\\" sorto_shown_system_dir "${sorto_system_dir}")
      string(CONCAT sorto_hint "${sorto_shown_system_dir} is not writable without administrator rights, so add "
                    "this folder to your host's @sorto_format@ plug-in folders, then rescan plug-ins.")
    endif()
  endif()
  file(INSTALL DESTINATION "${sorto_dir}" TYPE @sorto_type@ FILES "@sorto_file@")
  set(sorto_shown_dir "${sorto_dir}")
  if(NOT "@sorto_system_base@" STREQUAL "")
    string(REPLACE "/" "\\" sorto_shown_dir "${sorto_dir}")
  endif()
  message(STATUS "@sorto_name@ is in ${sorto_shown_dir}; ${sorto_hint}")
]] code @ONLY)
  install(CODE "${code}")
endfunction()
