# Asks the compiler, with the include folders one library builds with, which of the project's
# headers it can find: those of the layers it may include must be found and all others not,
# so a wrong include in that library fails the build.
#   cmake -DCXX=... -DINCLUDES="dir|dir..." -DSEES="header|..." -DREFUSES="header|..."
#         -DWORK=dir -P include_views.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var CXX INCLUDES SEES REFUSES WORK)
  string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()
set(flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY ${WORK})
set(probe ${WORK}/probe.cpp)
set(failures 0)
foreach(header IN LISTS SEES REFUSES)
  file(WRITE ${probe} "#if !__has_include(\"${header}\")\n#error not found\n#endif\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${probe}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(header IN_LIST SEES AND NOT status EQUAL 0)
    message("\"${header}\" is not found, but this layer may include it")
    math(EXPR failures "${failures} + 1")
  elseif(header IN_LIST REFUSES AND status EQUAL 0)
    message("\"${header}\" is found, but this layer must not include it")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) break the layer rules")
endif()
