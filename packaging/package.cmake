# Installation of the desktop program and its Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)
if(TARGET nelvar-tracelet)
  install(TARGETS nelvar-tracelet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/nelvar-tracelet.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  # The trace types the desktop entry declares.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/nelvar-tracelet-traces.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT runtime)
  foreach(size 16 24 32 48 72 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icon_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME nelvar-tracelet.png COMPONENT runtime)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME nelvar-tracelet)
set(CPACK_PACKAGE_VENDOR "Nelvar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Capture and view CAN, CAN FD and LIN traffic from Nelvar USB loggers")
set(CPACK_PACKAGE_CONTACT "Nelvar Tracelet developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), qt6-qpa-plugins, libusb-1.0-0, libudev1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/postinst)
include(CPack)
