# cmake --install of the Windows build as on a Windows machine: the plug-ins go into Common Files
# when it is writable, else into the per-user folders, with word of the folder to add in the host.
#   cmake -DBUILD_DIR=<windows build> -DWORK_DIR=<scratch folder> -P cmake_install.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/local")
# A file where the Common Files folder would be: nothing can be made below it, as without rights.
file(WRITE "${WORK_DIR}/not-writable" "")

function(expect_install common where hint)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CommonProgramW6432=${common} LOCALAPPDATA=${WORK_DIR}/local
                          ${CMAKE_COMMAND} --install ${BUILD_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed with ${status}:\n${out}\n${err}")
  endif()
  foreach(format CLAP VST3)
    if(format STREQUAL "CLAP")
      set(name Sorto.clap)
      set(file "${where}/CLAP/Sorto.clap")
    else()
      set(name Sorto.vst3)
      set(file "${where}/VST3/Sorto.vst3/Contents/x86_64-win/Sorto.vst3")
    endif()
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "missing: ${file}\n${out}")
    endif()
    string(REPLACE "/" "\\" shown "${where}/${format}")
    string(REPLACE "@FORMAT@" "${format}" expected "${name} is in ${shown}; ${hint}")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "cmake --install did not say\n[${expected}]\nbut\n${out}")
    endif()
  endforeach()
endfunction()

expect_install("${WORK_DIR}/common" "${WORK_DIR}/common" "rescan plug-ins in your host to find it.")
string(REPLACE "/" "\\" not_writable "${WORK_DIR}/not-writable")
expect_install("${WORK_DIR}/not-writable" "${WORK_DIR}/local/Programs/Common"
               "${not_writable}\\@FORMAT@ is not writable without administrator rights, so add this folder to your host's @FORMAT@ plug-in folders, then rescan plug-ins.")
