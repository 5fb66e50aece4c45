# The Debian package: `cpack -G DEB` in a build folder makes pellomir_VERSION_ARCH.deb of what the
# install rules put in place (scripts/package.sh builds it from a Release build).
set(PELLOMIR_MAINTAINER "Pellomir maintainers <maintainers@pellomir.example>" CACHE STRING
    "The package's Maintainer field, \"Name <address>\"")

# The changelog's newest entry names the version being packaged; a release updates both.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/changelog changelogHead LIMIT_COUNT 1)
if(NOT changelogHead MATCHES "^pellomir \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/changelog starts with \"${changelogHead}\": "
                      "its newest entry must be for version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellomir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PELLOMIR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scene preview and command composer for Orlavane scenario scripts")
# The long description, under the summary; "." is an empty line.
set(CPACK_PACKAGE_DESCRIPTION "Pellomir helps people who write scenario scripts for the isometric RPG
Orlavane. It reads the game's packed maps and image archives from its
install folder (found through the Wine registry), draws an 800x480 preview of
a scene -- the map around a view point, with the dialogue window, portrait,
name and text over it -- and composes the script's background and dialogue
commands.
.
Besides the editor window, the command line draws one scene to a PNG
(render), every scene of a script with an HTML contact sheet (storyboard),
checks a script (check) and finds the game folder (find-game).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# Libraries come from the binary; the Japanese face the dialogue is drawn in is read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Folders the system owns are not the package's to list.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
