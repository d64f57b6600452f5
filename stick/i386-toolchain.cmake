# The stick's 73KV: 32-bit x86, for PCs whose processor has no 64-bit mode,
# built on x86-64 Debian with its multilib compiler and i386 libraries. The
# build's own tools are built the same way and run on the build machine, so
# this is not cross-compiling as CMake sees it.
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
