# Interoperability with another MIDI library (mido): the unit tests read files it wrote,
# and, when a python3 with mido is at hand, mido reads files we write.
if(NOT SORTO_BUILD_TESTS)
  return()
endif()

target_compile_definitions(sorto_midi_tests PRIVATE SORTO_MIDI_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")

# The python3 first on the PATH may be a private one without Debian's python3-mido.
find_program(SORTO_PYTHON3 NAMES python3)
set(sorto_mido_python "")
foreach(python IN ITEMS ${SORTO_PYTHON3} /usr/bin/python3)
  if(python AND NOT sorto_mido_python)
    execute_process(COMMAND ${python} -c "import mido" RESULT_VARIABLE mido_status OUTPUT_QUIET ERROR_QUIET)
    if(mido_status EQUAL 0)
      set(sorto_mido_python ${python})
    endif()
  endif()
endforeach()

if(NOT sorto_mido_python)
  message(STATUS "python3 with mido not found: skipping the cross-check of written MIDI files")
  return()
endif()

add_executable(sorto_midi_write_fixture tests/write_fixture_main.cpp)
target_link_libraries(sorto_midi_write_fixture PRIVATE sorto_midi sorto_warnings nlohmann_json::nlohmann_json)

set(sorto_mido_dir ${CMAKE_CURRENT_BINARY_DIR}/mido_check)
add_test(NAME midi_write_files_for_mido COMMAND sorto_midi_write_fixture ${sorto_mido_dir})
set_tests_properties(midi_write_files_for_mido PROPERTIES FIXTURES_SETUP midi_mido_files)
add_test(NAME midi_mido_reads_written_files
         COMMAND ${sorto_mido_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_with_mido.py --check ${sorto_mido_dir}/good)
# The cross-check itself must notice a difference of one tick.
add_test(NAME midi_mido_check_notices_a_difference
         COMMAND ${sorto_mido_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_with_mido.py --check ${sorto_mido_dir}/tampered)
set_tests_properties(midi_mido_reads_written_files PROPERTIES FIXTURES_REQUIRED midi_mido_files)
set_tests_properties(midi_mido_check_notices_a_difference PROPERTIES
  FIXTURES_REQUIRED midi_mido_files
  PASS_REGULAR_EXPRESSION "solo.mid: mido reads something other than expected: file.tracks\\[1\\].events\\[0\\]\\[0\\]")
