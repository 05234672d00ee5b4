# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread variant, which std::thread,
# std::mutex and std::condition_variable need). The -posix binaries are named directly so the
# machine's alternatives stay untouched.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake
#
# Programs are linked statically, so no MinGW runtime DLL has to travel with them. Tests run under
# wine through the emulator wrapper that cmake/wine.cmake sets up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TVR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TVR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config must not hand the host's Linux libraries to the cross build.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
