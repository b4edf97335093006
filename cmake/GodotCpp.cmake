# The godot-cpp bindings, built once per bindings version, build type and compiler into a cache
# outside the build tree, and imported as the target `godot-cpp`.
#
# Compiling the bindings takes tens of CPU-minutes, so every build tree, checkout and CI run on
# a machine shares one build of them:
#   ${QUILLMOOR_CACHE_DIR} (default: $XDG_CACHE_HOME/quillmoor, else $HOME/.cache/quillmoor)
#     godot-cpp-<key>/        the bindings' own CMake build; <key> hashes what it depends on
#
# The bindings are built at configure time, under a lock, so that two configures of the same
# key wait for each other instead of building twice.
#
# In:  QUILLMOOR_GODOT_CPP_SOURCE (a godot-cpp 4.3 source tree), QUILLMOOR_GODOT_TARGET
#      (template_debug or template_release).
# Out: the imported target godot-cpp, with the definitions that its headers must see.

set(QUILLMOOR_CACHE_DIR "" CACHE PATH "Where the bindings' build is kept (default: the user's cache folder)")

function(quillmoor_cache_root r_dir)
  if(QUILLMOOR_CACHE_DIR)
    set(${r_dir} "${QUILLMOOR_CACHE_DIR}" PARENT_SCOPE)
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(${r_dir} "$ENV{XDG_CACHE_HOME}/quillmoor" PARENT_SCOPE)
  elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(${r_dir} "$ENV{HOME}/.cache/quillmoor" PARENT_SCOPE)
  else()
    set(${r_dir} "${CMAKE_BINARY_DIR}/quillmoor-cache" PARENT_SCOPE)
  endif()
endfunction()

# What the bindings' build depends on: its sources, generator and API file, and how we build it.
function(quillmoor_bindings_key p_source p_build_type p_flags r_key)
  file(GLOB_RECURSE inputs LIST_DIRECTORIES false
    "${p_source}/src/*" "${p_source}/include/*" "${p_source}/gdextension/*")
  list(APPEND inputs "${p_source}/CMakeLists.txt" "${p_source}/binding_generator.py")
  list(SORT inputs)
  set(digest "${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}-${CMAKE_CXX_COMPILER}")
  # The toolchain file by its contents: its path differs in every checkout, and the cache is
  # shared by all of them.
  set(toolchain "")
  if(CMAKE_TOOLCHAIN_FILE)
    file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" toolchain)
  endif()
  string(APPEND digest "-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}-${toolchain}")
  string(APPEND digest "-${p_build_type}-${p_flags}")
  foreach(input IN LISTS inputs)
    file(SHA256 "${input}" hash)
    file(RELATIVE_PATH name "${p_source}" "${input}")
    string(APPEND digest "\n${name}:${hash}")
  endforeach()
  string(SHA256 key "${digest}")
  string(SUBSTRING "${key}" 0 16 key)
  set(${r_key} "${key}" PARENT_SCOPE)
endfunction()

function(quillmoor_import_godot_cpp)
  set(source "${QUILLMOOR_GODOT_CPP_SOURCE}")
  if(NOT EXISTS "${source}/binding_generator.py" OR NOT EXISTS "${source}/gdextension/extension_api.json")
    message(FATAL_ERROR "Not a godot-cpp source tree (no binding_generator.py or gdextension/extension_api.json): ${source}")
  endif()

  # template_debug: optimised with debug info, and with what godot-cpp's own template_debug
  # builds define (debug checks, method argument names, hot reload). These change the
  # bindings' headers, so the library sees them too.
  if(QUILLMOOR_GODOT_TARGET STREQUAL "template_debug")
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      set(build_type Debug)
    else()
      set(build_type RelWithDebInfo)
    endif()
    set(definitions DEBUG_ENABLED DEBUG_METHODS_ENABLED HOT_RELOAD_ENABLED)
    set(hot_reload ON)
  else()
    set(build_type Release)
    set(definitions "")
    set(hot_reload OFF)
  endif()
  set(definition_flags "")
  foreach(definition IN LISTS definitions)
    string(APPEND definition_flags " -D${definition}")
  endforeach()
  string(STRIP "${definition_flags}" definition_flags)

  quillmoor_bindings_key("${source}" "${build_type}" "${definition_flags}" key)
  quillmoor_cache_root(cache_root)
  set(build_dir "${cache_root}/godot-cpp-${key}")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
  string(TOLOWER "${build_type}" type)
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(library "${build_dir}/bin/${CMAKE_STATIC_LIBRARY_PREFIX}godot-cpp.${system}.${type}.${bits}${CMAKE_STATIC_LIBRARY_SUFFIX}")
  set(stamp "${build_dir}/.quillmoor-built")

  file(MAKE_DIRECTORY "${cache_root}")
  file(LOCK "${cache_root}/godot-cpp-${key}.lock" GUARD FUNCTION TIMEOUT 7200)
  if(NOT EXISTS "${stamp}" OR NOT EXISTS "${library}")
    message(STATUS "Building the godot-cpp bindings once into ${build_dir} (this takes a while)")
    set(arguments
      -S "${source}" -B "${build_dir}" -G "${CMAKE_GENERATOR}"
      "-DCMAKE_BUILD_TYPE=${build_type}"
      "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
      "-DCMAKE_CXX_FLAGS=${definition_flags}"
      "-DGODOT_ENABLE_HOT_RELOAD=${hot_reload}")
    if(CMAKE_MAKE_PROGRAM)
      list(APPEND arguments "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
    endif()
    if(CMAKE_TOOLCHAIN_FILE)
      list(APPEND arguments "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
    endif()
    if(Python3_EXECUTABLE)
      list(APPEND arguments "-DPython3_EXECUTABLE=${Python3_EXECUTABLE}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Configuring the godot-cpp bindings failed (${status})")
    endif()
    # CMAKE_BUILD_PARALLEL_LEVEL bounds the jobs here as it does for any cmake --build.
    if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL} AND NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
      set(jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
    else()
      cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build_dir}" --parallel ${jobs} RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS "${library}")
      message(FATAL_ERROR "Building the godot-cpp bindings failed (${status}); expected ${library}")
    endif()
    file(TOUCH "${stamp}")
  else()
    message(STATUS "Using the godot-cpp bindings built in ${build_dir}")
  endif()

  add_library(godot-cpp STATIC IMPORTED GLOBAL)
  set_target_properties(godot-cpp PROPERTIES IMPORTED_LOCATION "${library}")
  target_include_directories(godot-cpp SYSTEM INTERFACE
    "${source}/include" "${build_dir}/gen/include" "${source}/gdextension")
  target_compile_definitions(godot-cpp INTERFACE ${definitions})
endfunction()
