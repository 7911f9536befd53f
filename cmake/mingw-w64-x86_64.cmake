# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need). Tests run under wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SORTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SORTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SORTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SORTO_MINGW_TRIPLE}-windres)

# GoogleTest built for the target and nlohmann-json's package files live in this cache, which
# scripts/deps-windows.sh prepares; everything else comes from the cross compiler's own root.
get_filename_component(SORTO_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${SORTO_MINGW_TRIPLE} "${SORTO_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component(SORTO_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SORTO_WINE_RUN}")
