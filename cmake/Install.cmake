# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it. The stand-in service, the tests and the benchmarks are not
# installed.

install(TARGETS corvena update RUNTIME DESTINATION ${CORVENA_INSTALL_APPDIR})
install(TARGETS MsgDlg MsgDlgWeb WinPopWeb LIBRARY DESTINATION ${CORVENA_INSTALL_APPDIR})
# corvena-cli needs nothing beside itself: it goes to bin/ as it is.
install(TARGETS corvena-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# bin/corvena: a relative link, so the tree can be moved (DESTDIR, packages).
cmake_path(RELATIVE_PATH CORVENA_INSTALL_APPDIR BASE_DIRECTORY "${CMAKE_INSTALL_BINDIR}"
           OUTPUT_VARIABLE corvena_appdir_from_bindir)
file(CREATE_LINK "${corvena_appdir_from_bindir}/corvena" "${CMAKE_BINARY_DIR}/corvena-bin-link"
     SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/corvena-bin-link" DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME corvena)

set(CPACK_PACKAGE_NAME corvena)
set(CPACK_PACKAGE_VENDOR "Corvena")
set(CPACK_PACKAGE_CONTACT "Corvena developers <dev@corvena.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SMS verification-code client")
set(CPACK_PACKAGE_DESCRIPTION
    "Rents mobile numbers for a website or app, receives their SMS, picks out the verification code and copies it with one click.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries the programs link come from dpkg-shlibdeps. Added by
# hand: what is opened at run time (libcurl, by the transport; libsecret, by
# QtKeychain for the desktop keyring; Qt Sql's SQLite driver, a plug-in, by
# the task history) and,
# recommended, a font with the Chinese characters of the interface. The web
# engine's helper process (libqt6webenginecore6-bin) comes with its library's
# own dependency information.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libsecret-1-0, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
