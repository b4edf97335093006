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
# Three kinds of bindings are understood, told apart by their source tree:
#   godot-cpp 4.3      its CMake builds libgodot-cpp.<system>.<build type>.<bits>.a and takes
#                      GODOT_* options; the interface header is gdextension/gdextension_interface.h.
#   godot-cpp 4.4+     cmake/godotcpp.cmake: libgodot-cpp.<platform>.<target>.<arch>.a and
#                      GODOTCPP_* options (GODOTCPP_TARGET, GODOTCPP_USE_HOT_RELOAD).
#   godot-cpp 10       the same CMake, plus gdextension/gdextension_interface.json: the interface
#                      header is generated, and the bindings build for a chosen engine API
#                      (QUILLMOOR_GODOT_API_VERSION, 4.3 by default, the oldest engine we load in).
#
# The bindings are built for the engine classes of a build profile (build_profile.json at the root;
# a test build adds classes of its own), each generation through its own mechanism: godot-cpp 10
# (and 4.4+) takes it as GODOTCPP_BUILD_PROFILE; godot-cpp 4.3's generator reads it, and
# cmake/GodotCppProfile.cmake hands it to them. The profile is part of the cache key, so a changed
# profile builds anew and an unchanged one never does.
#
# In:  QUILLMOOR_GODOT_CPP_SOURCE (a godot-cpp source tree), QUILLMOOR_GODOT_TARGET
#      (template_debug or template_release), QUILLMOOR_BUILD_PROFILES (build profiles, merged).
# Out: the imported target godot-cpp, with the definitions that its headers must see, and
#      QUILLMOOR_GODOT_CPP_GENERATION (4.3, 4.4 or 10) in the caller's scope.

set(QUILLMOOR_CACHE_DIR "" CACHE PATH "Where the bindings' build is kept (default: the user's cache folder)")
set(QUILLMOOR_GODOT_API_VERSION "4.3" CACHE STRING
  "The engine API that godot-cpp 10 and later build for (their GODOTCPP_API_VERSION); the library then needs that Godot or newer")

function(quillmoor_cache_root r_dir)
  if(QUILLMOOR_CACHE_DIR)
    set(${r_dir} "${QUILLMOOR_CACHE_DIR}" PARENT_SCOPE)
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(${r_dir} "$ENV{XDG_CACHE_HOME}/quillmoor" PARENT_SCOPE)
  elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(${r_dir} "$ENV{HOME}/.cache/quillmoor" PARENT_SCOPE)
  else()
    set(${r_dir} "${PROJECT_BINARY_DIR}/quillmoor-cache" PARENT_SCOPE)
  endif()
endfunction()

# What the bindings' build depends on: its sources, generator and API file, and how we build it.
# p_extra: further files that shape the build (the newer bindings' cmake/ and generators).
function(quillmoor_bindings_key p_source p_build_type p_flags p_extra p_profile r_key)
  file(GLOB_RECURSE inputs LIST_DIRECTORIES false
    "${p_source}/src/*" "${p_source}/include/*" "${p_source}/gdextension/*")
  list(APPEND inputs "${p_source}/CMakeLists.txt" "${p_source}/binding_generator.py" ${p_extra})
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
  file(SHA256 "${p_profile}" profile)
  string(APPEND digest "\nprofile:${profile}")
  foreach(input IN LISTS inputs)
    file(SHA256 "${input}" hash)
    # The bindings' files by their path in the bindings, ours (the hooks) by their name alone:
    # every checkout, wherever it is, shares the one build.
    string(FIND "${input}" "${p_source}/" inside)
    if(inside EQUAL 0)
      file(RELATIVE_PATH name "${p_source}" "${input}")
    else()
      get_filename_component(name "${input}" NAME)
    endif()
    string(APPEND digest "\n${name}:${hash}")
  endforeach()
  string(SHA256 key "${digest}")
  string(SUBSTRING "${key}" 0 16 key)
  set(${r_key} "${key}" PARENT_SCOPE)
endfunction()

# One build profile made of several and of p_extra_classes: the union of their enabled classes,
# sorted, so that the same classes give the same file (and the same cache key) whatever lists they
# came from.
function(quillmoor_merge_build_profiles p_profiles p_extra_classes p_merged)
  set(script [=[
import json, sys
classes = set(name for name in sys.argv[2].split(";") if name)
for path in sys.argv[3:]:
    with open(path, encoding="utf-8") as profile:
        listed = json.load(profile).get("enabled_classes")
    if not isinstance(listed, list) or not listed or not all(isinstance(name, str) for name in listed):
        sys.exit(f"{path}: a build profile lists engine class names under \"enabled_classes\"")
    classes.update(listed)
text = json.dumps({"enabled_classes": sorted(classes)}, indent="\t") + "\n"
try:
    with open(sys.argv[1], encoding="utf-8") as old:
        if old.read() == text:
            sys.exit(0)
except OSError:
    pass
with open(sys.argv[1], "w", encoding="utf-8") as merged:
    merged.write(text)
]=])
  execute_process(COMMAND "${Python3_EXECUTABLE}" -c "${script}" "${p_merged}" "${p_extra_classes}" ${p_profiles}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Reading the build profiles failed: ${error}")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${p_profiles})
endfunction()

# godot-cpp 4.3 generates the headers of every engine class. The library gets an include folder
# of its own with the headers of the classes the bindings were built for (the list that
# cmake/GodotCppProfile.cmake wrote) and every header that declares no class, so that a class left
# out of the profile is a missing header at compile time, not a missing symbol when Godot loads it.
function(quillmoor_profile_headers p_build_dir p_include_dir)
  set(generated "${p_build_dir}/gen/include")
  file(STRINGS "${p_build_dir}/quillmoor-profile-classes.txt" kept)
  file(REMOVE_RECURSE "${p_include_dir}")
  file(GLOB_RECURSE headers RELATIVE "${generated}" "${generated}/*")
  foreach(header IN LISTS headers)
    if(header MATCHES "^godot_cpp/classes/(.*)\\.hpp$")
      set(source "${CMAKE_MATCH_1}.cpp")
      if(EXISTS "${p_build_dir}/gen/src/classes/${source}" AND NOT source IN_LIST kept)
        continue()
      endif()
    endif()
    get_filename_component(folder "${p_include_dir}/${header}" DIRECTORY)
    file(COPY "${generated}/${header}" DESTINATION "${folder}")
  endforeach()
endfunction()

# Which generation of bindings p_source holds (see the top of this file).
function(quillmoor_godot_cpp_generation p_source r_generation)
  if(NOT EXISTS "${p_source}/binding_generator.py" OR NOT EXISTS "${p_source}/CMakeLists.txt")
    message(FATAL_ERROR "Not a godot-cpp source tree (no binding_generator.py or CMakeLists.txt): ${p_source}")
  endif()
  if(EXISTS "${p_source}/cmake/godotcpp.cmake")
    if(EXISTS "${p_source}/gdextension/gdextension_interface.json")
      set(${r_generation} 10 PARENT_SCOPE)
    else()
      set(${r_generation} 4.4 PARENT_SCOPE)
    endif()
  elseif(EXISTS "${p_source}/gdextension/extension_api.json")
    set(${r_generation} 4.3 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "Not a godot-cpp source tree (no gdextension/extension_api.json): ${p_source}")
  endif()
endfunction()

# Configures and builds the bindings into p_build_dir; p_arguments are their options.
# The two lines "quillmoor: bindings ..." mark the start and the end of the build for the
# scripts, which show them (scripts/lib/build.sh).
function(quillmoor_build_godot_cpp p_source p_build_dir p_arguments p_what)
  string(TIMESTAMP started "%s")
  message(STATUS "quillmoor: bindings ${p_what}: building once into ${p_build_dir}")
  set(arguments -S "${p_source}" -B "${p_build_dir}" -G "${CMAKE_GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}" ${p_arguments})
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
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${p_build_dir}" --target godot-cpp --parallel ${jobs}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Building the godot-cpp bindings failed (${status})")
  endif()
  string(TIMESTAMP finished "%s")
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "quillmoor: bindings ${p_what}: built in ${seconds} s")
endfunction()

function(quillmoor_import_godot_cpp)
  set(source "${QUILLMOOR_GODOT_CPP_SOURCE}")
  quillmoor_godot_cpp_generation("${source}" generation)
  set(QUILLMOOR_GODOT_CPP_GENERATION ${generation} PARENT_SCOPE)
  if(NOT QUILLMOOR_BUILD_PROFILES)
    message(FATAL_ERROR "QUILLMOOR_BUILD_PROFILES names no build profile")
  endif()
  # What the bindings' own sources call and their profile does not bring in: godot-cpp
  # 10.0.0-rc1's print_string.cpp calls OS.
  set(bindings_classes "")
  if(NOT generation STREQUAL "4.3")
    set(bindings_classes OS)
  endif()
  set(profile "${PROJECT_BINARY_DIR}/quillmoor-build-profile.json")
  quillmoor_merge_build_profiles("${QUILLMOOR_BUILD_PROFILES}" "${bindings_classes}" "${profile}")

  # template_debug: optimised with debug info, and with what godot-cpp's own template_debug
  # builds define (debug checks, method argument names, hot reload). These change the
  # bindings' headers, so the library sees them too.
  if(QUILLMOOR_GODOT_TARGET STREQUAL "template_debug")
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      set(build_type Debug)
    else()
      set(build_type RelWithDebInfo)
    endif()
    set(hot_reload ON)
  else()
    set(build_type Release)
    set(hot_reload OFF)
  endif()

  if(generation STREQUAL "4.3")
    # Its CMake defines these only for Debug, so they are given to it (and to us) by hand.
    if(hot_reload)
      set(definitions DEBUG_ENABLED DEBUG_METHODS_ENABLED HOT_RELOAD_ENABLED)
    else()
      set(definitions "")
    endif()
    set(definition_flags "")
    foreach(definition IN LISTS definitions)
      string(APPEND definition_flags " -D${definition}")
    endforeach()
    string(STRIP "${definition_flags}" definition_flags)
    set(key_flags "${definition_flags}")
    set(key_inputs "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GodotCppProfile.cmake")
    set(arguments "-DCMAKE_BUILD_TYPE=${build_type}" "-DCMAKE_CXX_FLAGS=${definition_flags}"
      "-DGODOT_ENABLE_HOT_RELOAD=${hot_reload}")
  else()
    # The newer CMake defines what its target needs itself; it is exported and imported whole.
    set(arguments "-DCMAKE_BUILD_TYPE=${build_type}" "-DGODOTCPP_TARGET=${QUILLMOOR_GODOT_TARGET}"
      "-DGODOTCPP_USE_HOT_RELOAD=${hot_reload}" "-DGODOTCPP_SYSTEM_HEADERS=ON")
    if(generation STREQUAL "10")
      if(NOT QUILLMOOR_GODOT_API_VERSION)
        message(FATAL_ERROR "godot-cpp ${generation} needs QUILLMOOR_GODOT_API_VERSION (for example 4.3)")
      endif()
      list(APPEND arguments "-DGODOTCPP_API_VERSION=${QUILLMOOR_GODOT_API_VERSION}")
    endif()
    string(REPLACE ";" " " key_flags "generation ${generation} ${arguments}")
    file(GLOB key_inputs LIST_DIRECTORIES false "${source}/*.py" "${source}/cmake/*")
    list(APPEND key_inputs "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GodotCppExport.cmake")
  endif()

  quillmoor_bindings_key("${source}" "${build_type}" "${key_flags}" "${key_inputs}" "${profile}" key)
  quillmoor_cache_root(cache_root)
  set(build_dir "${cache_root}/godot-cpp-${key}")
  set(stamp "${build_dir}/.quillmoor-built")
  # The bindings keep their own copy: the cache outlives the checkout that filled it.
  set(kept_profile "${build_dir}/quillmoor-build-profile.json")
  set(profile_headers "${build_dir}/quillmoor-profile-include")
  set(export_file "${build_dir}/quillmoor-godot-cpp-target.cmake")
  if(generation STREQUAL "4.3")
    string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
    string(TOLOWER "${build_type}" type)
    math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
    set(library "${build_dir}/bin/${CMAKE_STATIC_LIBRARY_PREFIX}godot-cpp.${system}.${type}.${bits}${CMAKE_STATIC_LIBRARY_SUFFIX}")
    list(APPEND arguments "-DQUILLMOOR_BUILD_PROFILE=${kept_profile}"
      "-DCMAKE_PROJECT_INCLUDE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GodotCppProfile.cmake")
  else()
    # The name (libgodot-cpp.linux.template_debug.x86_64.a and the like) is read from the
    # exported target below. The bindings' web support claims CMAKE_PROJECT_godot-cpp_INCLUDE,
    # so the export hooks in through the general CMAKE_PROJECT_INCLUDE (they call project() once).
    # These paths stay out of the key: every checkout shares the one build.
    set(library "${export_file}")
    list(APPEND arguments "-DGODOTCPP_BUILD_PROFILE=${kept_profile}" "-DQUILLMOOR_GODOT_CPP_EXPORT_FILE=${export_file}"
      "-DCMAKE_PROJECT_INCLUDE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GodotCppExport.cmake")
  endif()

  file(MAKE_DIRECTORY "${cache_root}")
  file(LOCK "${cache_root}/godot-cpp-${key}.lock" GUARD FUNCTION TIMEOUT 7200)
  if(NOT EXISTS "${stamp}" OR NOT EXISTS "${library}")
    file(MAKE_DIRECTORY "${build_dir}")
    configure_file("${profile}" "${kept_profile}" COPYONLY)
    quillmoor_build_godot_cpp("${source}" "${build_dir}" "${arguments}"
      "godot-cpp ${generation}, ${CMAKE_SYSTEM_NAME}, ${build_type}")
    if(NOT EXISTS "${library}")
      message(FATAL_ERROR "Building the godot-cpp bindings left no ${library}")
    endif()
    if(generation STREQUAL "4.3")
      quillmoor_profile_headers("${build_dir}" "${profile_headers}")
    endif()
    file(TOUCH "${stamp}")
  else()
    message(STATUS "Using the godot-cpp ${generation} bindings built in ${build_dir}")
  endif()

  if(generation STREQUAL "4.3")
    add_library(godot-cpp STATIC IMPORTED GLOBAL)
    set_target_properties(godot-cpp PROPERTIES IMPORTED_LOCATION "${library}")
    target_include_directories(godot-cpp SYSTEM INTERFACE
      "${source}/include" "${profile_headers}" "${source}/gdextension")
    target_compile_definitions(godot-cpp INTERFACE ${definitions})
    return()
  endif()

  include("${export_file}")
  string(TOUPPER "${build_type}" upper)
  get_target_property(library godot-cpp IMPORTED_LOCATION_${upper})
  if(NOT library OR NOT EXISTS "${library}")
    message(FATAL_ERROR "The godot-cpp bindings in ${build_dir} have no ${build_type} library (${library})")
  endif()
  # Whatever our own build type, link the one build of the bindings there is.
  foreach(config Debug Release RelWithDebInfo MinSizeRel)
    string(TOUPPER ${config} config)
    set_target_properties(godot-cpp PROPERTIES MAP_IMPORTED_CONFIG_${config} ${build_type})
  endforeach()
  message(STATUS "godot-cpp ${generation}: ${library}")
endfunction()
