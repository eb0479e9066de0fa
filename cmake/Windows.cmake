# The Windows build (preset "windows", cross-built with mingw-w64): the pure logic, the operations
# and the command line, `Seekmark.exe`. The window needs Qt, the viewer FFmpeg, the Linux HTTPS
# client libcurl: none of them is in this build, and neither is a part that needs one (widgets/,
# window/, liveview/, resources/, nethelper/, the simulated camera and the demo).
#
# The same three targets as on Linux, filled by the same subsystem folders, so that a file a
# folder adds to its pure logic or operations is built here too. The folders also name their
# window files; seekmark_gui is never built here.

# Windows 7 and later; <windows.h> without the min and max macros that break <algorithm>.
target_compile_definitions(seekmark_flags INTERFACE
    _WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# GCC 12 warns of overlapping copies inside std::string's own inline code that cannot happen
# (GCC bug 105329); with warnings as errors that would stop the build.
target_compile_options(seekmark_flags INTERFACE -Wno-restrict)

find_package(Threads REQUIRED)

add_library(seekmark_core STATIC)
target_link_libraries(seekmark_core PUBLIC seekmark_flags)

add_library(seekmark_ops STATIC)
target_link_libraries(seekmark_ops PUBLIC seekmark_core seekmark_platform)

add_library(seekmark_gui STATIC EXCLUDE_FROM_ALL)

add_subdirectory(base)
add_subdirectory(camhttp)
add_subdirectory(discovery)
add_subdirectory(hostnet)
add_subdirectory(lan)
add_subdirectory(wireless)
add_subdirectory(cli)
add_subdirectory(platform)
add_subdirectory(app)

seekmark_forbid_qt(seekmark_core)
seekmark_forbid_qt(seekmark_ops)

if(SEEKMARK_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
