# Runs the cross-built Windows programs under wine: ctest and gtest_discover_tests call every test
# program through the wrapper below. It keeps a wine prefix of its own inside the build directory
# and starts the wine server detached, with all three standard streams on /dev/null; a server that
# wine starts by itself would inherit ctest's pipes and ctest would wait on it after every test.
# The 64-bit loader itself where it is not on PATH (Debian), so no 32-bit notice is printed per run.
find_program(TVR_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine REQUIRED)
find_program(TVR_WINESERVER wineserver REQUIRED)
find_program(TVR_FLOCK flock REQUIRED)
set(TVR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
