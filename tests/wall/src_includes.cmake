# Fails when a source of the extension includes a header of the offline engine's own API
# (offline/PART/include/offline/): src/ may use only what godot-cpp itself offers.
file(GLOB_RECURSE sources "${SRC}/*.cpp" "${SRC}/*.hpp" "${SRC}/*.h")
set(offenders "")
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]offline/")
  foreach(line ${lines})
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "src/ includes the offline engine's own headers:\n${text}")
endif()
