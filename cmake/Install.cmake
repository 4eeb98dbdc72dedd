# What `cmake --install` puts where a Linux desktop looks for it, and the Debian
# package made from that (`cpack -G DEB`).
include(GNUInstallDirs)

set(VELTRANE_APP_ID de.zentrovia.Veltrane)
set(data ${PROJECT_SOURCE_DIR}/data)

# The program keeps its own name (its settings file is named after it) in a folder
# of its own; the command is the lower-case link to it.
install(TARGETS Veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/veltrane)
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(CREATE_LINK ../${CMAKE_INSTALL_LIBDIR}/veltrane/Veltrane \"\${bindir}/veltrane\" SYMBOLIC)
  message(STATUS \"Installing: \${bindir}/veltrane -> ../${CMAKE_INSTALL_LIBDIR}/veltrane/Veltrane\")")
install(TARGETS veltrane-lnk veltrane-thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${data}/${VELTRANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/${VELTRANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${data}/mime/${VELTRANE_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${data}/veltrane.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${data}/completion/veltrane-lnk DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${data}/icons/${VELTRANE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The bitmap sizes of the icon, drawn from the SVG at build time.
find_program(VELTRANE_RSVG_CONVERT rsvg-convert)
if(VELTRANE_RSVG_CONVERT)
  set(pngs "")
  foreach(size 16 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VELTRANE_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${VELTRANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${data}/icons/${VELTRANE_APP_ID}.svg
      DEPENDS ${data}/icons/${VELTRANE_APP_ID}.svg
      VERBATIM)
    list(APPEND pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(veltrane_icons ALL DEPENDS ${pngs})
else()
  message(WARNING "rsvg-convert not found (package librsvg2-bin): the icon is installed as SVG only")
endif()

# Man pages, compressed as Debian installs them.
foreach(page veltrane.1 veltrane-lnk.1 veltrane-thumbnailer.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${data}/man/${page} > ${gz}
    DEPENDS ${data}/man/${page}
    VERBATIM)
  list(APPEND manpages ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(veltrane_manpages ALL DEPENDS ${manpages})

# The package's copyright and changelog, where Debian looks for them.
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${data}/doc/changelog > ${changelog}
  DEPENDS ${data}/doc/changelog
  VERBATIM)
add_custom_target(veltrane_changelog ALL DEPENDS ${changelog})
install(FILES ${data}/doc/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane)

# cpack -G DEB: dependencies from the libraries the executables link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR Zentrovia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "create Windows shortcuts (.lnk files) and see where they point")
set(CPACK_PACKAGE_DESCRIPTION
    "Veltrane creates and inspects Windows shell shortcuts on Linux. Its window
shows a folder tree beside the shortcut files of the selected folder; shortcuts
are written as Windows writes them, so Windows and Wine follow them. The
command-line companion veltrane-lnk reads and writes shortcuts from scripts,
and a thumbnailer shows shortcuts in file managers with their target's icon.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zentrovia <veltrane@zentrovia.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme, libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
include(CPack)
