# `make run` starts the simulated PC in the folder that make was started
# from, so that the words of ARGS name files as the user meant them (a
# scenario of examples/, a --read FILE that must outlive make clean):
#   cmake -DSOURCE=dir -DBUILD=dir -P CheckMakeRun.cmake
# The command make would run is taken from make -n and run in SOURCE with a
# scenario named relative to it; it must end as the scenario expects.
execute_process(COMMAND make -s -n run BUILD=${BUILD} "ARGS=--sim-scenario examples/esc.toml --sim-fast"
  WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE commands
  ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make -n run failed (${status}):\n${err}")
endif()
string(STRIP "${commands}" commands)
string(REGEX REPLACE ".*\n" "" run "${commands}")
execute_process(COMMAND sh -c "${run}"
  WORKING_DIRECTORY ${SOURCE}
  INPUT_FILE /dev/null
  RESULT_VARIABLE status
  OUTPUT_QUIET
  ERROR_VARIABLE err)
if(NOT status EQUAL 241)
  message(FATAL_ERROR "make run ran \"${run}\", which ended with ${status}, not 241 (Esc):\n${err}")
endif()
