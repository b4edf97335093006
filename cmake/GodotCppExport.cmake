# Handed to the bindings' own configure (godot-cpp 4.4 and later) as CMAKE_PROJECT_INCLUDE,
# so it runs right after their project() call and before they define their library target.
#
# Those bindings give their target many usage requirements (the definitions their headers depend
# on, such as DEBUG_ENABLED, HOT_RELOAD_ENABLED, THREADS_ENABLED and the platform's; compile and
# link options such as -fno-gnu-unique for hot reload), and the set changes between releases and
# platforms. Rather than copying that list, the target is exported once the bindings' CMake is
# done with it, and cmake/GodotCpp.cmake imports exactly what the bindings declared.
cmake_language(DEFER CALL export TARGETS godot-cpp FILE "${QUILLMOOR_GODOT_CPP_EXPORT_FILE}")
