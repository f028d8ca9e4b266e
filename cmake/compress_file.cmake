# Run at build time: compresses one file. Inputs: TOOL (brotli or gzip), CODING (br or gzip),
# INPUT, OUTPUT. Both tools are told to write nothing of the input's name or time, so the bytes
# depend on the content alone.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
if(CODING STREQUAL "br")
  set(command "${TOOL}" --quality=11 --stdout "${INPUT}")
else()
  set(command "${TOOL}" -9 --no-name --stdout "${INPUT}")
endif()
execute_process(COMMAND ${command} OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "${CODING} of ${INPUT} failed: ${failed}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
