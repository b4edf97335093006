# The library Godot loads, `quillmoor`, built on the official C++ bindings: either the checkout in
# QUILLMOOR_GODOT_CPP_DIR or, with QUILLMOOR_FETCH_GODOT_CPP, godot-cpp godot-4.3-stable fetched.
# It is written to QUILLMOOR_LIBRARY_DIR under the name the addon's quillmoor.gdextension gives it.

if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  set(QUILLMOOR_GODOT_TARGET template_release)
else()
  set(QUILLMOOR_GODOT_TARGET template_debug)
endif()
if(QUILLMOOR_GODOT_CPP_DIR)
  get_filename_component(QUILLMOOR_GODOT_CPP_SOURCE "${QUILLMOOR_GODOT_CPP_DIR}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
else()
  include(FetchContent)
  FetchContent_Declare(godot-cpp
    GIT_REPOSITORY https://github.com/godotengine/godot-cpp.git
    GIT_TAG godot-4.3-stable
    GIT_SHALLOW TRUE)
  FetchContent_GetProperties(godot-cpp)
  if(NOT godot-cpp_POPULATED)
    FetchContent_Populate(godot-cpp)
  endif()
  set(QUILLMOOR_GODOT_CPP_SOURCE "${godot-cpp_SOURCE_DIR}")
endif()
find_package(Python3 3.4 REQUIRED COMPONENTS Interpreter)
# The engine classes the library calls; the bindings are built for these alone. The test build
# calls a few more.
set(QUILLMOOR_BUILD_PROFILES "${PROJECT_SOURCE_DIR}/build_profile.json")
if(QUILLMOOR_ENGINE_TESTS)
  list(APPEND QUILLMOOR_BUILD_PROFILES "${PROJECT_SOURCE_DIR}/tests/native/build_profile.json")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/GodotCpp.cmake)
quillmoor_import_godot_cpp()

add_library(quillmoor SHARED ${QUILLMOOR_SOURCES})
target_link_libraries(quillmoor PRIVATE godot-cpp quillmoor_warnings)
if(QUILLMOOR_ENGINE_TESTS)
  add_subdirectory("${PROJECT_SOURCE_DIR}/tests/native" "${PROJECT_BINARY_DIR}/native")
endif()

# For a Godot built with use_asan=yes, which opens extensions without RTLD_DEEPBIND (the stock
# engine's flag, which a sanitizer runtime refuses). The library stays loaded once opened
# (-z nodelete), so that a leak report at exit can still name its frames.
if(QUILLMOOR_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(quillmoor PRIVATE ${sanitizers})
  target_link_options(quillmoor PRIVATE ${sanitizers} -Wl,-z,nodelete)
endif()

# The engine's error reports name our source files as they name their own, from the project's root.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(quillmoor PRIVATE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endif()
set_target_properties(quillmoor PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  POSITION_INDEPENDENT_CODE ON)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QUILLMOOR_ARCH x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(QUILLMOOR_ARCH arm64)
else()
  set(QUILLMOOR_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
if(WIN32)
  set(QUILLMOOR_PLATFORM windows)
elseif(APPLE)
  set(QUILLMOOR_PLATFORM macos)
else()
  set(QUILLMOOR_PLATFORM linux)
endif()

# libquillmoor.linux.template_debug.x86_64.so, as demo/addons/quillmoor/quillmoor.gdextension names it.
set_target_properties(quillmoor PROPERTIES
  PREFIX "lib"
  OUTPUT_NAME "quillmoor.${QUILLMOOR_PLATFORM}.${QUILLMOOR_GODOT_TARGET}.${QUILLMOOR_ARCH}"
  LIBRARY_OUTPUT_DIRECTORY "${QUILLMOOR_LIBRARY_DIR}"
  RUNTIME_OUTPUT_DIRECTORY "${QUILLMOOR_LIBRARY_DIR}")
foreach(config Debug Release RelWithDebInfo MinSizeRel)
  string(TOUPPER ${config} upper)
  set_target_properties(quillmoor PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY_${upper} "${QUILLMOOR_LIBRARY_DIR}"
    RUNTIME_OUTPUT_DIRECTORY_${upper} "${QUILLMOOR_LIBRARY_DIR}")
endforeach()
# macOS gets CMake's plain shared library, libquillmoor.macos.<target>.<arch>.dylib.

# The class reference, for the editor's help. Only editor and debug builds show it.
# godot-cpp 10 brings its own way to compile it in; the older bindings get ours.
if(QUILLMOOR_GODOT_TARGET STREQUAL "template_debug" AND QUILLMOOR_GODOT_CPP_GENERATION STREQUAL "10")
  file(GLOB QUILLMOOR_DOC_CLASSES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc_classes/*.xml")
  list(SORT QUILLMOOR_DOC_CLASSES)
  set(godot-cpp_SOURCE_DIR "${QUILLMOOR_GODOT_CPP_SOURCE}")
  include("${QUILLMOOR_GODOT_CPP_SOURCE}/cmake/GodotCPPModule.cmake")
  # What target_doc_sources() does, but with the whole list: it passes the files on unquoted,
  # and generate_doc_source() then takes only the first one (10.0.0-rc1).
  set(QUILLMOOR_DOC_SOURCE "${PROJECT_BINARY_DIR}/gen/doc_source.cpp")
  generate_doc_source("${QUILLMOOR_DOC_SOURCE}" "${QUILLMOOR_DOC_CLASSES}")
  target_sources(quillmoor PRIVATE "${QUILLMOOR_DOC_SOURCE}")
  add_dependencies(quillmoor generate_doc_source)
elseif(QUILLMOOR_GODOT_TARGET STREQUAL "template_debug")
  file(GLOB QUILLMOOR_DOC_CLASSES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc_classes/*.xml")
  set(QUILLMOOR_DOC_SOURCE "${PROJECT_BINARY_DIR}/gen/doc_data.gen.cpp")
  add_custom_command(OUTPUT "${QUILLMOOR_DOC_SOURCE}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/embed_docs.py" "${QUILLMOOR_DOC_SOURCE}"
      ${QUILLMOOR_DOC_CLASSES}
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/embed_docs.py" ${QUILLMOOR_DOC_CLASSES}
    COMMENT "Compiling the class reference from doc_classes/"
    VERBATIM)
  target_sources(quillmoor PRIVATE "${QUILLMOOR_DOC_SOURCE}")
endif()

# Only the entry symbol leaves the library.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(quillmoor PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map"
    "-Wl,--no-undefined")
elseif(APPLE)
  target_link_options(quillmoor PRIVATE "-Wl,-exported_symbol,_quillmoor_library_init")
elseif(MINGW)
  # A DLL exports what is marked dllexport, the entry alone. The C++ runtime is linked in,
  # so the DLL needs nothing beside the system's own DLLs.
  target_link_options(quillmoor PRIVATE "-Wl,--no-undefined" -static -static-libgcc -static-libstdc++)
endif()
