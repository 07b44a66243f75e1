# Compiles a source holding one include line with the include directories a library's sources
# get, and checks that it compiles (EXPECT=compiles) or fails because the header is not there
# (EXPECT=refused).
#   cmake -DSRC=<src dir> -DCXX=<compiler> -DINCLUDES=<dir|dir|...> -DHEADER=<name> -DEXPECT=<...> -DOUT=<file>
#         -P CompileProbe.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS ${SRC}/${HEADER})
  message(FATAL_ERROR "src/${HEADER} is not there to probe with: name a header that is")
endif()
file(WRITE ${OUT} "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(flags "")
foreach(d ${dirs})
  list(APPEND flags -I${d})
endforeach()
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "compiles")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "#include \"${HEADER}\" did not compile:\n${out}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "#include \"${HEADER}\" compiled; it must not be visible here")
elseif(NOT out MATCHES "${HEADER}: No such file|'${HEADER}' file not found")
  message(FATAL_ERROR "#include \"${HEADER}\" failed, but not for want of the header:\n${out}")
endif()
