# Cross build for 64-bit ARM Linux with Debian's cross compiler, e.g.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# MPFR and GMP come from Debian's arm64 packages (libmpfr-dev:arm64,
# libgmp-dev:arm64), found through the cross pkg-config path. The programs
# are linked statically, so qemu-aarch64 runs them as they stand, without
# an aarch64 root file system.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Debian's multiarch development packages put their headers in /usr/include
# for every CPU (the compiler looks there too), so headers are searched
# there as well; libraries only among the arm64 ones.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The JSON library is headers only, its CMake files the same for every CPU.
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json CACHE PATH "nlohmann_json's CMake files")

# pkg-config must report the arm64 libraries, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "pkg-config")

# Static programs (see ZEMLARO_STATIC in the top CMakeLists.txt).
set(ZEMLARO_STATIC ON CACHE BOOL "Link the programs statically")
