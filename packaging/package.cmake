# The client's Debian package (CPack, DEB generator): tools/build-package.sh builds it.
# Included from the top-level CMakeLists.txt before include(CPack).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvalin)
# One source of truth: the project's version, which is also the version record in the executable.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tervox Games")
set(CPACK_PACKAGE_CONTACT "Tervox Games")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the browser game Corvalin")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays the browser game Corvalin by Tervox Games in a window of its own instead of a web "
    "browser: a skinned launcher with the maker's login page, then the game page in the "
    "client's main window, with a tray icon and hot keys. The first start installs the client "
    "for the current user, with menu and desktop entries and an uninstall entry.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY corvalin)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tervox Games")
# The libraries the executable links, as dpkg-shlibdeps finds them ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... and what it needs that no library link shows: the browser engine's helper process and its
# resources and locales, a font for the skin's Chinese texts, the serif the title buttons name a
# key the player moved in (P052, as their pictures name the default keys), the icon theme its
# icons join.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    libqt6webenginecore6-bin libqt6webengine6-data "fonts-noto-cjk | fonts-wqy-microhei"
    fonts-urw-base35 hicolor-icon-theme)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
