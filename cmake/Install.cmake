# Installing as a Linux desktop program, and the Debian package (cpack -G DEB).
#
#   <prefix>/lib/seekmark/      Seekmark, Vidro.ocx, Seekmark.exe.manifest, seekmark-nethelper:
#                               the program looks its module, manifest and helper up beside its
#                               own executable (through /proc/self/exe, so symbolic links to it
#                               work)
#   <prefix>/bin/seekmark       symbolic links to the program, under the command name and under
#   <prefix>/bin/Seekmark       its own
#   <prefix>/share/applications/com.tarrow.Seekmark.desktop
#   <prefix>/share/metainfo/com.tarrow.Seekmark.metainfo.xml
#   <prefix>/share/icons/hicolor/{scalable,NxN}/apps/com.tarrow.Seekmark.{svg,png}
#   <prefix>/share/man/man1/seekmark.1.gz (and Seekmark.1.gz linking to it)
#
# The package's post-install step gives the network helper, and only it, CAP_NET_ADMIN and
# CAP_NET_RAW (packaging/postinst).

set(SEEKMARK_APP_ID com.tarrow.Seekmark)
set(SEEKMARK_PKGLIBDIR lib/seekmark)
set(seekmark_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(seekmark_staged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${seekmark_staged})

# The program and what it looks up beside itself.
install(TARGETS Seekmark RUNTIME DESTINATION ${SEEKMARK_PKGLIBDIR})
install(TARGETS vidro_module LIBRARY DESTINATION ${SEEKMARK_PKGLIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/Seekmark.exe.manifest DESTINATION ${SEEKMARK_PKGLIBDIR})
if(TARGET seekmark-nethelper)
    install(TARGETS seekmark-nethelper RUNTIME DESTINATION ${SEEKMARK_PKGLIBDIR})
endif()

# The commands: relative links, so that the tree can be staged and moved (DESTDIR, the package).
foreach(command seekmark Seekmark)
    file(CREATE_LINK ../${SEEKMARK_PKGLIBDIR}/Seekmark ${seekmark_staged}/${command} SYMBOLIC)
    install(FILES ${seekmark_staged}/${command} DESTINATION bin)
endforeach()

# Desktop entry, AppStream metainfo (its release date follows SOURCE_DATE_EPOCH when set).
install(FILES ${seekmark_packaging}/${SEEKMARK_APP_ID}.desktop DESTINATION share/applications)
string(TIMESTAMP SEEKMARK_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${seekmark_packaging}/${SEEKMARK_APP_ID}.metainfo.xml.in
               ${seekmark_staged}/${SEEKMARK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${seekmark_staged}/${SEEKMARK_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The icon: the program's own drawing, as it is and rendered at the usual sizes.
set(seekmark_icon_svg ${PROJECT_SOURCE_DIR}/resources/ICON_16.svg)
install(FILES ${seekmark_icon_svg} DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${SEEKMARK_APP_ID}.svg)
find_program(SEEKMARK_RSVG_CONVERT rsvg-convert)
if(SEEKMARK_RSVG_CONVERT)
    set(icon_files)
    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${seekmark_staged}/icons/${size}/${SEEKMARK_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${seekmark_staged}/icons/${size}
            COMMAND ${SEEKMARK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${seekmark_icon_svg}
            DEPENDS ${seekmark_icon_svg}
            COMMENT "Rendering the ${size}x${size} icon"
            VERBATIM)
        list(APPEND icon_files ${png})
        install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(seekmark_icons ALL DEPENDS ${icon_files})
else()
    message(STATUS "rsvg-convert not found (package librsvg2-bin): only the scalable icon is "
                   "installed")
endif()

# The manual page, compressed as Debian installs them; "man Seekmark" finds it too.
find_program(SEEKMARK_GZIP gzip REQUIRED)
set(man_gz ${seekmark_staged}/seekmark.1.gz)
add_custom_command(OUTPUT ${man_gz}
    COMMAND ${SEEKMARK_GZIP} -9 -n -c ${seekmark_packaging}/seekmark.1 > ${man_gz}
    DEPENDS ${seekmark_packaging}/seekmark.1
    COMMENT "Compressing the manual page")
add_custom_target(seekmark_manual ALL DEPENDS ${man_gz})
file(CREATE_LINK seekmark.1.gz ${seekmark_staged}/Seekmark.1.gz SYMBOLIC)
install(FILES ${man_gz} ${seekmark_staged}/Seekmark.1.gz DESTINATION share/man/man1)

# The copyright file and the changelog every Debian package carries; the changelog's one entry
# names this version (dated when the build was configured, or SOURCE_DATE_EPOCH).
install(FILES ${seekmark_packaging}/copyright DESTINATION share/doc/seekmark)
set(SEEKMARK_MAINTAINER "Seekmark developers <seekmark@tarrow.invalid>")
string(TIMESTAMP SEEKMARK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${seekmark_packaging}/changelog.in ${seekmark_staged}/changelog @ONLY)
set(changelog_gz ${seekmark_staged}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${SEEKMARK_GZIP} -9 -n -c ${seekmark_staged}/changelog > ${changelog_gz}
    DEPENDS ${seekmark_staged}/changelog
    COMMENT "Compressing the package's changelog")
add_custom_target(seekmark_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION share/doc/seekmark)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seekmark)
set(CPACK_PACKAGE_VENDOR Tarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the IP cameras on the local network and set them up")
# A placeholder address under a reserved domain until the project names a real one.
set(CPACK_PACKAGE_CONTACT "${SEEKMARK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # seekmark_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the synopsis; CPack indents this and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Seekmark lists the maker's IP cameras that answer its search on the local
network (also those holding only a link-local address), changes their wired
IP settings and administrator password, surveys and sets their Wi-Fi and
tests it, shows their live picture and opens their web page in the browser.
With --list it prints the cameras found for scripts, as text, CSV or JSON.

The small network helper installed beside the program receives the
CAP_NET_ADMIN and CAP_NET_RAW capabilities; the program itself never does.")
# The libraries the binaries link are found by dpkg-shlibdeps; what is loaded at run time is named
# here: the platform plugins of the window, and setcap for the post-install step.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl4 is loaded at run time (by the HTTPS client, when first used), so the package's
# library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, qt6-qpa-plugins, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${seekmark_packaging}/postinst ${seekmark_packaging}/prerm ${seekmark_packaging}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
