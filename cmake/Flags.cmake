# One place for the language level, warnings and sanitizers; every target links seekmark_flags.
add_library(seekmark_flags INTERFACE)
target_compile_features(seekmark_flags INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(seekmark_flags INTERFACE
    -Wall -Wextra -Wold-style-cast -Wshadow -Wnon-virtual-dtor -Wformat=2
    $<$<BOOL:${SEEKMARK_WERROR}>:-Werror>)
# Every conversion between bytes and QString names its encoding: cameras send single-byte
# code-page text, and an implicit conversion would guess.
target_compile_definitions(seekmark_flags INTERFACE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_USE_QSTRINGBUILDER)
target_include_directories(seekmark_flags INTERFACE ${PROJECT_SOURCE_DIR})

# Hardening, for every Linux binary and above all for the network helper, which runs with file
# capabilities: position-independent executables, full RELRO (-z now: no lazy binding, the
# relocation table read-only before main), the strong stack protector, and _FORTIFY_SOURCE where
# it works (with optimisation, and not beside the sanitizers, which replace the same functions).
if(NOT WIN32)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES C CXX)
    target_compile_options(seekmark_flags INTERFACE -fstack-protector-strong)
    if(NOT SEEKMARK_SANITIZE)
        target_compile_options(seekmark_flags INTERFACE
            $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    endif()
    target_link_options(seekmark_flags INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()

if(SEEKMARK_SANITIZE)
    target_compile_options(seekmark_flags INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(seekmark_flags INTERFACE -fsanitize=address,undefined)
endif()

# Pure-logic targets that must never see Qt use this instead of linking Qt at all.
function(seekmark_forbid_qt target)
    get_target_property(libs ${target} LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
        if(lib MATCHES "^Qt")
            message(FATAL_ERROR "${target} must not link ${lib}")
        endif()
    endforeach()
endfunction()
