# Runs the real `sorto` binary: cmake -DSORTO=<binary> -DSCENARIO=<name> -DWORK_DIR=<dir> -P end_to_end.cmake
# (-DEMULATOR=<program> runs a cross-built binary through it).

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/empty" "")

# expect_run(ARGS ... [INPUT file] EXIT n [STDOUT exact | STDOUT_MATCHES regex] [STDERR exact | STDERR_MATCHES regex])
function(expect_run)
  # PARSE_ARGV keeps the semicolons of a JSON document inside one value.
  cmake_parse_arguments(PARSE_ARGV 0 RUN "" "INPUT;EXIT;STDOUT;STDOUT_MATCHES;STDERR;STDERR_MATCHES" "ARGS")
  if(NOT DEFINED RUN_INPUT)
    set(RUN_INPUT "${WORK_DIR}/empty")
  endif()
  execute_process(COMMAND ${EMULATOR} "${SORTO}" ${RUN_ARGS}
                  INPUT_FILE "${RUN_INPUT}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE ";" " " what "sorto ${RUN_ARGS}")
  if(NOT status STREQUAL RUN_EXIT)
    message(FATAL_ERROR "${what}: exit status ${status}, expected ${RUN_EXIT}\nstdout: ${out}\nstderr: ${err}")
  endif()
  if(DEFINED RUN_STDOUT AND NOT out STREQUAL RUN_STDOUT)
    message(FATAL_ERROR "${what}: stdout\n[${out}]\nexpected\n[${RUN_STDOUT}]")
  endif()
  if(DEFINED RUN_STDOUT_MATCHES AND NOT out MATCHES "${RUN_STDOUT_MATCHES}")
    message(FATAL_ERROR "${what}: stdout\n[${out}]\ndoes not match ${RUN_STDOUT_MATCHES}")
  endif()
  if(DEFINED RUN_STDERR AND NOT err STREQUAL RUN_STDERR)
    message(FATAL_ERROR "${what}: stderr\n[${err}]\nexpected\n[${RUN_STDERR}]")
  endif()
  if(DEFINED RUN_STDERR_MATCHES AND NOT err MATCHES "${RUN_STDERR_MATCHES}")
    message(FATAL_ERROR "${what}: stderr\n[${err}]\ndoes not match ${RUN_STDERR_MATCHES}")
  endif()
  set(last_stdout "${out}" PARENT_SCOPE)
endfunction()

if(SCENARIO STREQUAL "help")
  expect_run(ARGS --help EXIT 0 STDOUT_MATCHES "^usage: sorto <command>" STDERR "")
  # The version of the build, as the plug-in's descriptors and the installer give it.
  expect_run(ARGS --version EXIT 0 STDOUT "sorto ${VERSION}\n" STDERR "")
  foreach(command demo import refresh render compile export play inspect validate names)
    expect_run(ARGS ${command} --help EXIT 0 STDOUT_MATCHES "^usage: sorto ${command}" STDERR "")
  endforeach()

elseif(SCENARIO STREQUAL "demo")
  set(dir "${WORK_DIR}/nested/out")
  set(session "${dir}/demo-session.json")
  expect_run(ARGS demo --out "${dir}" EXIT 0 STDOUT "${session}\n${dir}/demo-story.mid\n${dir}/demo-story.wav\n" STDERR "")
  file(READ "${session}" document)
  if(NOT document MATCHES "^{\"version\":4,.*}$")
    message(FATAL_ERROR "demo-session.json is not one compact document without a final line break")
  endif()

  expect_run(ARGS validate "${session}" EXIT 0 STDOUT "ok\n" STDERR "")
  expect_run(ARGS validate INPUT "${session}" EXIT 0 STDOUT "ok\n" STDERR "")
  expect_run(ARGS validate - INPUT "${session}" EXIT 0 STDOUT "ok\n" STDERR "")
  # The demo is freshly generated, so a refresh changes nothing.
  expect_run(ARGS refresh "${session}" EXIT 0 STDOUT "${document}\n" STDERR "")
  expect_run(ARGS render "${session}" EXIT 0 STDOUT_MATCHES "^{\"notes\":\\[{\"start\":0,.*\\],\"length\":[0-9]+}\n$"
             STDERR "")

  # Nothing is overwritten, and a failure prints nothing on standard output.
  expect_run(ARGS demo --out "${dir}" EXIT 1 STDOUT ""
             STDERR_MATCHES "^Cannot create [^\n]*demo-session\\.json: [^\n]+\\. Choose a new filename if it already exists\\.\n$")
  file(READ "${session}" after)
  if(NOT after STREQUAL document)
    message(FATAL_ERROR "the second demo changed demo-session.json")
  endif()

  # A demo that fails at its last file takes away the two it wrote, and only those.
  set(blocked "${WORK_DIR}/blocked")
  file(WRITE "${blocked}/demo-story.wav" "theirs")
  expect_run(ARGS demo --out "${blocked}" EXIT 1 STDOUT ""
             STDERR_MATCHES "^Cannot create [^\n]*demo-story\\.wav: ")
  file(GLOB left RELATIVE "${blocked}" "${blocked}/*")
  if(NOT left STREQUAL "demo-story.wav")
    message(FATAL_ERROR "a failed demo left ${left} behind")
  endif()

elseif(SCENARIO STREQUAL "failures")
  expect_run(ARGS validate "${WORK_DIR}/missing.json" EXIT 1 STDOUT ""
             STDERR_MATCHES "^Cannot open [^\n]*missing\\.json: [^\n]+\n$")
  file(WRITE "${WORK_DIR}/version5.json" "{\"version\":5}")
  expect_run(ARGS render "${WORK_DIR}/version5.json" EXIT 1 STDOUT "" STDERR "Unsupported session version.\n")
  file(WRITE "${WORK_DIR}/broken.json" "{\"version\":4,")
  expect_run(ARGS refresh INPUT "${WORK_DIR}/broken.json" EXIT 1 STDOUT "" STDERR_MATCHES "^[^\n]+\n$")
  file(WRITE "${WORK_DIR}/empty-story.json" "{\"version\":4}")
  expect_run(ARGS render "${WORK_DIR}/empty-story.json" EXIT 1 STDOUT ""
             STDERR "Add blocks to the storyboard first.\n")

elseif(SCENARIO STREQUAL "usage")
  foreach(args "" "bogus" "--bogus" "refresh;a;b" "demo;--bogus" "demo;--out" "validate;--out;x" "import"
               "export;--out" "inspect" "import;song.mid;--track;0" "import;-;--session;-" "play;--rate;48000"
               "play;--out;-;--rate;+48000" "play;--out;-;--rate;-48000")
    expect_run(ARGS ${args} EXIT 2 STDOUT "" STDERR_MATCHES "usage: sorto")
  endforeach()

elseif(SCENARIO STREQUAL "midi")
  set(dir "${WORK_DIR}/demo")
  set(session "${dir}/demo-session.json")
  set(story "${dir}/demo-story.mid")
  expect_run(ARGS demo --out "${dir}" EXIT 0 STDOUT "${session}\n${story}\n${dir}/demo-story.wav\n" STDERR "")

  expect_run(ARGS inspect "${story}" EXIT 0 STDERR ""
             STDOUT_MATCHES "^{\"tempo\":140\\.[0-9]+,\"meter\":{\"beats\":4,\"unit\":4},\"tracks\":\\[{\"name\":\"Primary \\(channel 1\\)\",\"notes\":\\[{\"start\":0,.*\"channels\":\\[0\\]}\\]}\n$")
  expect_run(ARGS inspect "${session}" EXIT 1 STDOUT "" STDERR "Select a standard .mid MIDI file.\n")

  # export writes exactly the demo's MIDI file, to a new file or to standard output.
  expect_run(ARGS export "${session}" --out "${WORK_DIR}/story" EXIT 0 STDOUT "${WORK_DIR}/story.mid\n" STDERR "")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${story}" "${WORK_DIR}/story.mid" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "export and demo wrote different MIDI files")
  endif()
  execute_process(COMMAND ${EMULATOR} "${SORTO}" export --out - INPUT_FILE "${session}" OUTPUT_FILE "${WORK_DIR}/piped.mid"
                  RESULT_VARIABLE status)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${story}" "${WORK_DIR}/piped.mid" RESULT_VARIABLE differ)
  if(NOT status EQUAL 0 OR differ)
    message(FATAL_ERROR "export --out - did not write the MIDI bytes to standard output")
  endif()
  expect_run(ARGS export "${session}" --out "${WORK_DIR}/story.mid" EXIT 1 STDOUT ""
             STDERR_MATCHES "^Cannot create [^\n]*story\\.mid: [^\n]+\\. Choose a new filename if it already exists\\.\n$")
  # A folder that exists is refused too, not written beside.
  expect_run(ARGS export "${session}" --out "${dir}" EXIT 1 STDOUT ""
             STDERR_MATCHES "^Cannot create [^\n]*demo: [^\n]+\\. Choose a new filename if it already exists\\.\n$")
  if(EXISTS "${dir}.mid")
    message(FATAL_ERROR "export --out FOLDER wrote ${dir}.mid")
  endif()

  # The exported story comes back as a motif: into the default session, or next to the demo's.
  expect_run(ARGS import "${story}" EXIT 0 STDOUT_MATCHES "^{\"version\":4,.*}\n$"
             STDERR "Added Primary (channel 1) to the bin. Click its notes to lock what must survive.\n")
  file(WRITE "${WORK_DIR}/imported.json" "${last_stdout}")
  expect_run(ARGS validate "${WORK_DIR}/imported.json" EXIT 0 STDOUT "ok\n" STDERR "")
  expect_run(ARGS import - --session "${session}" --template build INPUT "${story}" EXIT 0
             STDOUT_MATCHES "^{\"version\":4,.*}\n$" STDERR_MATCHES "^Added Primary \\(channel 1\\) to the bin\\.")
  expect_run(ARGS import "${story}" --track 2 EXIT 2 STDOUT "" STDERR_MATCHES "usage: sorto import")

  expect_run(ARGS compile "${session}" EXIT 0 STDERR ""
             STDOUT_MATCHES "^{\"events\":\\[{\"time\":0,\"role\":0,\"kind\":\"NoteOn\",.*\\],\"length\":[0-9]+,\"lead\":0}\n$")

elseif(SCENARIO STREQUAL "non_ascii_paths")
  # Arguments and file names stay UTF-8 end to end (on Windows: UTF-16 arguments, wide file calls).
  set(dir "${WORK_DIR}/Déjà vu ♪ 音楽")
  set(session "${dir}/demo-session.json")
  expect_run(ARGS demo --out "${dir}" EXIT 0 STDOUT "${session}\n${dir}/demo-story.mid\n${dir}/demo-story.wav\n" STDERR "")
  expect_run(ARGS validate "${session}" EXIT 0 STDOUT "ok\n" STDERR "")
  expect_run(ARGS export "${session}" --out "${dir}/Ünïcode – story" EXIT 0 STDOUT "${dir}/Ünïcode – story.mid\n" STDERR "")
  if(NOT EXISTS "${dir}/Ünïcode – story.mid")
    message(FATAL_ERROR "export did not write ${dir}/Ünïcode – story.mid")
  endif()
  expect_run(ARGS import "${dir}/Ünïcode – story.mid" EXIT 0 STDOUT_MATCHES "^{\"version\":4,.*}\n$" STDERR_MATCHES "^Added ")
  expect_run(ARGS validate "${dir}/Ø.json" EXIT 1 STDOUT "" STDERR_MATCHES "^Cannot open ${dir}/Ø\\.json: [^\n]+\n$")

else()
  message(FATAL_ERROR "unknown scenario ${SCENARIO}")
endif()
