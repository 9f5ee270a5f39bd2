# Fails when a source under src/ includes a file by a relative path that
# climbs out of its folder ("../"), which would get around the layer rule.
file(GLOB_RECURSE sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${ROOT} ${source})
    string(APPEND found "  ${name}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "relative includes climb out of their folder:\n${found}")
endif()
