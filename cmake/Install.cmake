# Installing (cmake --install build [--prefix P], or DESTDIR=... for a staging root) and the
# Debian packages (cd build && cpack): the game and the server, each with the data it reads
# from PREFIX/share/hideandseek, and the server with its systemd unit and example settings.
include(GNUInstallDirs)

set(HS_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/hideandseek)

install(TARGETS hideandseek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${HS_ASSETS_DIR}/
        DESTINATION ${HS_DATA_DESTINATION}
        COMPONENT game
        PATTERN "promo" EXCLUDE
        PATTERN "online" EXCLUDE
        PATTERN "server.example.toml" EXCLUDE
        PATTERN "hideandseek-server.service" EXCLUDE)

# The server's part, in a build that makes the server (HS_BUILD_SERVER).
if(HS_BUILD_SERVER)
  install(TARGETS hideandseek-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(DIRECTORY ${HS_ASSETS_DIR}/online ${HS_ASSETS_DIR}/promo
          DESTINATION ${HS_DATA_DESTINATION}
          COMPONENT server)
  install(FILES ${HS_ASSETS_DIR}/config/server.example.toml
          DESTINATION ${HS_DATA_DESTINATION}/config
          COMPONENT server)
  # The package's own settings file and unit; absolute, as Debian keeps them.
  install(FILES ${HS_ASSETS_DIR}/config/server.example.toml
          DESTINATION /etc/hideandseek
          RENAME server.toml
          COMPONENT server)
  install(FILES ${HS_ASSETS_DIR}/config/hideandseek-server.service
          DESTINATION /lib/systemd/system
          COMPONENT server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "Hide & Seek")
set(CPACK_PACKAGE_CONTACT "Hide & Seek developers <dev@hideandseek.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
if(HS_BUILD_SERVER)
  list(APPEND CPACK_COMPONENTS_ALL server)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME hideandseek)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-material-design-icons-iconfont")
set(CPACK_COMPONENT_GAME_DESCRIPTION
    "Hide & Seek: a third-person hide-and-seek game\n"
    "Offline matches against the computer and online rooms of two to four players.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME hideandseek-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Hide & Seek online back end\n"
    "The room relay and the web services (accounts, sign-in, realtime database, top list, "
    "version, cross-promotion) in one self-hosted process, run by systemd.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/server/conffiles ${CMAKE_SOURCE_DIR}/packaging/server/postinst
    ${CMAKE_SOURCE_DIR}/packaging/server/prerm ${CMAKE_SOURCE_DIR}/packaging/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
