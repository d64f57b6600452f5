# Runs one scenario on the simulated PC's 73KV, as fast as it can, in a fresh
# working directory:
#   cmake -DSIM=73KV -DSCENARIO=file.toml -DWORKDIR=dir [-DSCREENSHOT=out.svg]
#         [-DCHECK=ON] [-DCOMPARE=committed.svg] -P RunExample.cmake
# or replays a trace the scenario's run recorded, checking its status and
# texts (a replay writes no file and no record):
#   cmake -DSIM=73KV -DSCENARIO=file.toml -DREPLAY=file.trace -DWORKDIR=dir -DCHECK=ON -P RunExample.cmake
# or, for a trace of no scenario, the status and a text given:
#   cmake -DSIM=73KV -DREPLAY=file.trace -DWORKDIR=dir -DEXPECT_STATUS=2 -DEXPECT_TEXT=text -P RunExample.cmake
# A replay may also be given EXPECT_NOTES, texts separated by "|" that its
# standard error must hold (its lines joined by spaces), and TEXT_TRACE_MOST,
# the most bytes its --sim-text-trace may write.
# or, without SIM, compares a picture an earlier run made:
#   cmake -DSCREENSHOT=made.svg -DCOMPARE=committed.svg -P RunExample.cmake
# CHECK: the run must meet the scenario's own "# expect" lines:
#   # expect status: 240          the exit status
#   # expect text: Error Selection    text the screen shows
#   # expect stderr: is not taken     text standard error shows (not in a replay)
#   # expect file: flash.bin 131072   a file the run writes, with its size
#   # expect record: service.log end outcome.status 0
#                                 a member of the last start or end record of
#                                 the run's service log, by its path
# COMPARE: the screenshot must equal the committed picture.
if(SIM)
  file(REMOVE_RECURSE ${WORKDIR})
  file(MAKE_DIRECTORY ${WORKDIR})
  set(screenshot_args)
  if(SCREENSHOT)
    file(REMOVE ${SCREENSHOT})
    set(screenshot_args --sim-screenshot ${SCREENSHOT})
  endif()
  set(run_args --sim-scenario ${SCENARIO} --sim-fast)
  if(REPLAY)
    set(run_args --sim-replay ${REPLAY})
    if(TEXT_TRACE_MOST)
      list(APPEND run_args --sim-text-trace ${WORKDIR}/replay.txt)
    endif()
  endif()
  execute_process(COMMAND ${SIM} ${run_args} ${screenshot_args}
    WORKING_DIRECTORY ${WORKDIR}
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)

  if(CHECK)
    file(STRINGS ${SCENARIO} expectations REGEX "^# expect ")
    set(expected_status)
    foreach(line IN LISTS expectations)
      if(line MATCHES "^# expect status: ([0-9]+)$")
        set(expected_status ${CMAKE_MATCH_1})
      elseif(line MATCHES "^# expect text: (.+)$")
        string(FIND "${out}" "${CMAKE_MATCH_1}" at)
        if(at EQUAL -1)
          message(FATAL_ERROR "the screen does not show \"${CMAKE_MATCH_1}\":\n${out}\n${err}")
        endif()
      elseif(REPLAY)
        # What the run wrote is not written again, nor told before it.
      elseif(line MATCHES "^# expect stderr: (.+)$")
        string(FIND "${err}" "${CMAKE_MATCH_1}" at)
        if(at EQUAL -1)
          message(FATAL_ERROR "standard error does not say \"${CMAKE_MATCH_1}\":\n${err}")
        endif()
      elseif(line MATCHES "^# expect file: ([^ ]+) ([0-9]+)$")
        set(written ${WORKDIR}/${CMAKE_MATCH_1})
        if(NOT EXISTS ${written})
          message(FATAL_ERROR "the run wrote no ${CMAKE_MATCH_1}")
        endif()
        file(SIZE ${written} size)
        if(NOT size EQUAL CMAKE_MATCH_2)
          message(FATAL_ERROR "${CMAKE_MATCH_1} has ${size} bytes, not ${CMAKE_MATCH_2}")
        endif()
      elseif(line MATCHES "^# expect record: ([^ ]+) (start|end) ([^ ]+) (.+)$")
        set(log_name ${CMAKE_MATCH_1})
        set(kind ${CMAKE_MATCH_2})
        string(REPLACE "." ";" member ${CMAKE_MATCH_3})
        set(wanted "${CMAKE_MATCH_4}")
        file(STRINGS ${WORKDIR}/${log_name} records)
        set(found)
        foreach(record IN LISTS records)
          string(JSON record_kind ERROR_VARIABLE not_json GET "${record}" record)
          if(record_kind STREQUAL kind)
            string(JSON found ERROR_VARIABLE missing GET "${record}" ${member})
          endif()
        endforeach()
        if(NOT found STREQUAL wanted)
          message(FATAL_ERROR "${log_name}: the ${kind} record's ${CMAKE_MATCH_3} is \"${found}\", not \"${wanted}\"")
        endif()
      else()
        message(FATAL_ERROR "${SCENARIO}: an expectation this test does not know: ${line}")
      endif()
    endforeach()
    if(expected_status STREQUAL "")
      message(FATAL_ERROR "${SCENARIO} has no \"# expect status:\" line")
    endif()
    if(NOT status STREQUAL expected_status)
      message(FATAL_ERROR "exit status ${status}, expected ${expected_status}:\n${out}\n${err}")
    endif()
  endif()

  if(DEFINED EXPECT_STATUS AND NOT status STREQUAL EXPECT_STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}:\n${out}\n${err}")
  endif()
  if(EXPECT_TEXT)
    string(FIND "${out}" "${EXPECT_TEXT}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the screen does not show \"${EXPECT_TEXT}\":\n${out}\n${err}")
    endif()
  endif()

  if(EXPECT_NOTES)
    string(REPLACE "\n" " " notes "${err}")
    string(REPLACE "|" ";" wanted_notes "${EXPECT_NOTES}")
    foreach(note IN LISTS wanted_notes)
      string(FIND "${notes}" "${note}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "standard error does not hold \"${note}\":\n${err}")
      endif()
    endforeach()
  endif()
  if(TEXT_TRACE_MOST)
    file(SIZE ${WORKDIR}/replay.txt text_bytes)
    if(text_bytes GREATER TEXT_TRACE_MOST)
      message(FATAL_ERROR "--sim-text-trace wrote ${text_bytes} bytes, more than ${TEXT_TRACE_MOST}")
    endif()
  endif()

  if(SCREENSHOT AND NOT EXISTS ${SCREENSHOT})
    message(FATAL_ERROR "no picture written (status ${status}):\n${out}\n${err}")
  endif()
endif()
if(COMPARE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMPARE} ${SCREENSHOT} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${COMPARE} is not what the code makes now (${SCREENSHOT}): run make pictures")
  endif()
endif()
