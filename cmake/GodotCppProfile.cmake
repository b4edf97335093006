# Handed to godot-cpp 4.3's own configure as CMAKE_PROJECT_INCLUDE, with QUILLMOOR_BUILD_PROFILE
# naming a build profile (a JSON file of "enabled_classes").
#
# Those bindings' generator reads build profiles (their SCons build passes `build_profile`), but
# their CMake never hands it one, so it compiles the bindings of every engine class. Once their
# CMakeLists is done, the generator's own file list for the profile says which class sources to
# keep: the profile's classes, the classes they build on and those their methods take or return,
# as the generator resolves them. Every header is still generated; cmake/GodotCpp.cmake shows the
# library only the headers of the classes kept, so a class missing from the profile fails to
# compile rather than to load.
cmake_language(DEFER CALL quillmoor_keep_profile_sources)

function(quillmoor_keep_profile_sources)
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" -c
      "import binding_generator; binding_generator.print_file_list(r'${GODOT_GDEXTENSION_API_FILE}', r'${CMAKE_CURRENT_BINARY_DIR}', headers=False, sources=True, profile_filepath=r'${QUILLMOOR_BUILD_PROFILE}')"
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    OUTPUT_VARIABLE printed
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The bindings' generator could not read the build profile ${QUILLMOOR_BUILD_PROFILE}")
  endif()
  # The generator announces the profile on a line of its own before the list.
  string(STRIP "${printed}" printed)
  string(REGEX REPLACE "^.*\n" "" kept "${printed}")

  set(generated_classes "${CMAKE_CURRENT_BINARY_DIR}/gen/src/classes/")
  get_target_property(sources godot-cpp SOURCES)
  set(trimmed "")
  foreach(source IN LISTS sources)
    string(FIND "${source}" "${generated_classes}" at)
    if(NOT at EQUAL 0 OR source IN_LIST kept)
      list(APPEND trimmed "${source}")
    endif()
  endforeach()
  set_property(TARGET godot-cpp PROPERTY SOURCES "${trimmed}")

  # For cmake/GodotCpp.cmake, which picks the headers the library may see.
  list(FILTER kept INCLUDE REGEX "/gen/src/classes/")
  list(TRANSFORM kept REPLACE "^.*/" "")
  list(JOIN kept "\n" names)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/quillmoor-profile-classes.txt" "${names}\n")
endfunction()
