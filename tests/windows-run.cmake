# Runs one test built for Windows under Wine and prints its log. A Qt Test
# program that Windows started without a console writes its log to the
# debugger instead of its output, so it writes it to a file here.
# A test with a GUI application is given Qt's platform plugin on the command
# line (minimal: no display), which Qt takes from there under Wine.
#   cmake -DTEST=<test.exe> -DLOG=<log file> [-DPLATFORM=minimal] -P windows-run.cmake
file(REMOVE ${LOG})
set(platform)
if(PLATFORM)
  set(platform -platform ${PLATFORM})
endif()
execute_process(COMMAND wine ${TEST} ${platform} -o ${LOG},txt RESULT_VARIABLE result)
if(EXISTS ${LOG})
  file(READ ${LOG} log)
  message("${log}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST} ended with ${result}")
endif()
