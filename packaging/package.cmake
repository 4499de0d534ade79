# The desktop's entries and the Debian package. Included last, so that its install steps run after
# every other one (the man pages are compressed once they are all in place).

# Where the project's pages and screenshots are published, for the AppStream metadata.
set(VIEWER_WEB_BASE "https://shadeview.org" CACHE STRING "Base URL of the project's published pages and screenshots")
# The day of this version, for the AppStream release and the package's changelog.
set(VIEWER_RELEASE_DATE 2026-12-25)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.shadeview.shadeview.desktop ${CMAKE_CURRENT_LIST_DIR}/org.shadeview.smoothview.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/org.shadeview.shadeview.png ${CMAKE_CURRENT_LIST_DIR}/icons/org.shadeview.smoothview.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/shadeview-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME shadeview.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.shadeview.shadeview.metainfo.xml ${CMAKE_BINARY_DIR}/org.shadeview.shadeview.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.shadeview.shadeview.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(CODE "set(viewer_man1 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/compress_man.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shadeview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the shadeview developers")
set(CPACK_PACKAGE_CONTACT "the shadeview developers <maintainers@shadeview.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D object viewer with exact Gouraud shading")
set(CPACK_PACKAGE_DESCRIPTION
    "shadeview and smoothview load one triangle mesh, then turn it and draw it
continuously in the manner of the 320 x 200, 256-colour era: light-sourced
Gouraud shading on a 64-level grey ramp, back-face culling and painter's depth
order. smoothview shows the object anti-aliased in a window of its own. Every
frame is exactly what the stated arithmetic gives, bit for bit.
.
The programs run in a window, in a terminal, or headless through capture,
which writes the frames as pictures or a GIF. plgconvert makes the viewer's
object file from OBJ, STL, PLY, glTF and the other formats the Open Asset
Import Library reads; make_teapot makes the shipped teapot.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# The files Debian asks of every package that CMake's install does not make: the licence as
# copyright, a changelog, and the notes on lintian's findings that are meant.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
set(CPACK_VIEWER_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VIEWER_RELEASE_DATE ${VIEWER_RELEASE_DATE})
set(CPACK_VIEWER_DOCDIR ${CMAKE_INSTALL_DOCDIR})
include(CPack)
