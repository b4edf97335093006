# Cross-compiles the Windows library on Linux with the MinGW-w64 toolchain (Debian, Ubuntu:
# apt-get install g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64).
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQUILLMOOR_GODOT_CPP_DIR=../godot-cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo
#
# The posix flavour of the compilers: the win32 flavour of g++ 12 has no std::thread or
# std::mutex, which the C++ runtime and the bindings may need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLMOOR_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QUILLMOOR_MINGW_PREFIX}-gcc-posix ${QUILLMOOR_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUILLMOOR_MINGW_PREFIX}-g++-posix ${QUILLMOOR_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUILLMOOR_MINGW_PREFIX}-windres)

# Libraries and headers come from the toolchain's sysroot; build tools (Python) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMOOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
