# Run by cpack on the files it has staged, before it packs them: strips the
# program of its symbols and of the sections nothing reads at run time (the
# compilers' names in .comment, .note), as Debian's own packages are.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "strip.cmake: no program staged under ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_BINARIZER_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
                          ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
