# kestro_compress_web(<out-var> <relative names...>)
#
# The page's text files compressed once, here, with Brotli and gzip at their best settings, so
# the launcher never compresses them while the page loads: it serves the variant the browser
# accepts. Each compressed file is carried as "encoded/<coding>/<name>" ("encoded/br/web/app.js");
# <out-var> receives the name/path pairs for kestro_carry_files' GENERATED. The tools are the
# build machine's (`brotli`, `gzip`), so the Windows cross build carries the very same bytes. A
# machine without them builds a launcher that serves the files as they are.
set(KESTRO_COMPRESS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/compress_file.cmake")

find_program(KESTRO_BROTLI_TOOL brotli)
find_program(KESTRO_GZIP_TOOL gzip)

function(kestro_compress_web out_var)
  set(pairs "")
  set(codings "")
  if(KESTRO_BROTLI_TOOL)
    list(APPEND codings br)
  endif()
  if(KESTRO_GZIP_TOOL)
    list(APPEND codings gzip)
  endif()
  if(NOT codings)
    message(STATUS "Neither brotli nor gzip found: the page's files are carried uncompressed only")
  endif()
  foreach(name IN LISTS ARGN)
    # Text only: the pictures are compressed already, and index.html is a template that gets
    # the page's token when the launcher starts.
    if(NOT name MATCHES "\\.(js|css)$")
      continue()
    endif()
    foreach(coding IN LISTS codings)
      set(output "${CMAKE_CURRENT_BINARY_DIR}/encoded/${coding}/${name}")
      if(coding STREQUAL "br")
        set(tool "${KESTRO_BROTLI_TOOL}")
      else()
        set(tool "${KESTRO_GZIP_TOOL}")
      endif()
      add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} -DCODING=${coding}
                -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${name} -DOUTPUT=${output}
                -P "${KESTRO_COMPRESS_SCRIPT}"
        DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}" "${KESTRO_COMPRESS_SCRIPT}"
        COMMENT "Compressing ${name} (${coding})"
        VERBATIM)
      list(APPEND pairs "encoded/${coding}/${name}" "${output}")
    endforeach()
  endforeach()
  set(${out_var} "${pairs}" PARENT_SCOPE)
endfunction()
