# The program, and the Debian package that installs it with its desktop entry and icon.

if(QUORVANE_TEST_BUILD)
  target_compile_definitions(quorvane_commands PUBLIC QUORVANE_TEST_BUILD=1)
  target_compile_definitions(quorvane_shell PUBLIC QUORVANE_TEST_BUILD=1)
endif()

add_executable(quorvane-launcher src/main.cpp)
target_link_libraries(quorvane-launcher PRIVATE quorvane_shell quorvane_commands quorvane_content_access)

include(GNUInstallDirs)
set(QUORVANE_APPLICATION_ID game.quorvane.launcher)
configure_file(${PROJECT_SOURCE_DIR}/packaging/launcher.desktop.in
               ${PROJECT_BINARY_DIR}/packaging/${QUORVANE_APPLICATION_ID}.desktop @ONLY)
install(TARGETS quorvane-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT launcher)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${QUORVANE_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT launcher)
install(FILES ${QUORVANE_WINDOW_ICON} RENAME ${QUORVANE_APPLICATION_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT launcher)

set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL launcher)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_NAME Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Launcher and client updater for VELK 3.3.5a")
set(CPACK_DEBIAN_PACKAGE_NAME velk-launcher)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER quorvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
