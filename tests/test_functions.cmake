# Run once a Qt Test program is built: writes OUT, which adds a ctest entry
# for each of the program's test functions, one for each row of a function
# with data (NAME.function:row, the program run with "function:row"), each
# with the properties in PROPERTIES.
execute_process(COMMAND ${PROGRAM} -datatags OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} -datatags failed: ${failed}")
endif()
file(READ ${PROPERTIES} properties)
string(REPLACE "\n" ";" lines "${listing}")
set(entries "")
foreach(line IN LISTS lines)
  # "TestClass function" or "TestClass function row"
  if(NOT line MATCHES "^[A-Za-z0-9_]+ ([A-Za-z0-9_]+)( (.+))?$")
    continue()
  endif()
  set(case "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_3)
    string(APPEND case ":${CMAKE_MATCH_3}")
  endif()
  string(APPEND entries "add_test([==[${NAME}.${case}]==] [==[${PROGRAM}]==] [==[${case}]==])\n"
    "set_tests_properties([==[${NAME}.${case}]==] PROPERTIES ${properties})\n")
endforeach()
file(WRITE ${OUT} "${entries}")
