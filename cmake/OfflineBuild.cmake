# The offline build: the extension's sources as the static library `quillmoor_static`, on the
# offline engine in offline/, with the tests, the benchmarks and the headless demo runner that
# link it. With QUILLMOOR_FUZZ it builds the readers' fuzz target alone.

if(QUILLMOOR_FUZZ)
  set(QUILLMOOR_SANITIZE ON)
endif()
if(QUILLMOOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Under QUILLMOOR_FUZZ the engine's parts are built with coverage for the fuzzer. Not src/:
# clang 14 cannot instrument the spawner's coroutine ("Cannot represent a difference across
# sections").
add_subdirectory(offline)

add_library(quillmoor_static STATIC ${QUILLMOOR_SOURCES})
# libquillmoor.a, as the Godot build's library is named after the extension too.
set_target_properties(quillmoor_static PROPERTIES OUTPUT_NAME quillmoor)
target_include_directories(quillmoor_static PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillmoor_static PUBLIC quillmoor_offline_engine PRIVATE quillmoor_warnings)

if(QUILLMOOR_FUZZ)
  add_subdirectory(tests/fuzz)
else()
  enable_testing()
  add_subdirectory(tools/quillmoor-demo)
  add_subdirectory(tests)
  if(QUILLMOOR_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
      add_subdirectory(bench)
    endif()
  endif()
endif()
