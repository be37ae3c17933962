# Linux arm64 (Raspberry Pi 4/5 with a 64-bit OS): Debian's aarch64 cross compiler and the
# arm64 libraries of the machine's multiarch folders (libsdl2-dev:arm64 and the others).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config looks at the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Tests of this build run under qemu-user, on the arm64 C library of the multiarch folders.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
