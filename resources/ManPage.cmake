# cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DVERSION=... -DEPOCH=... -DOUTPUT=... -P ManPage.cmake
#
# The man page is help2man's reading of the program's --help. The program
# runs by its bare name (so the page says "tarnwick", not the build path),
# with HOME set to a placeholder that becomes "~" (its help names the
# default data folder), and with the release date as the page's date.
get_filename_component(directory "${PROGRAM}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
set(home "/HOMEPLACEHOLDER")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME "HOME=${home}" "PATH=${directory}:$ENV{PATH}"
          "SOURCE_DATE_EPOCH=${EPOCH}" QT_QPA_PLATFORM=offscreen
          ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
          "--name=reads your poker tables and keeps your reads on every opponent"
          --section=1 ${name}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR page STREQUAL "")
  message(FATAL_ERROR "help2man failed (${status}) on ${PROGRAM}")
endif()
string(REPLACE "${home}" "~" page "${page}")
get_filename_component(output_directory "${OUTPUT}" DIRECTORY)
set(plain "${output_directory}/${name}.1")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND ${GZIP} -9nc "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
