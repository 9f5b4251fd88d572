# Cross build for Linux on 64-bit Arm with Debian's aarch64 toolchain and the
# arm64 -dev packages installed side by side (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Headers are shared (/usr/include); libraries come from the arm64 multiarch
# directory only, programs from the build machine.
# /opt/nuv-cross/arm64 holds the arm64 packages that cannot be installed
# beside the build machine's own (scripts/install-deps --release).
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu / /opt/nuv-cross/arm64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
