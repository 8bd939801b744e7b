# `cpack -G DEB` in a build folder makes a Debian package of what `cmake --install` installs, under
# /usr, with the shared libraries it needs named as its dependencies (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME vexor)
set(CPACK_PACKAGE_VENDOR "Vexmont Zizuriveruz")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Audio restoration, editing and forensic analysis workstation")
set(CPACK_PACKAGE_DESCRIPTION "Restores, edits and forensically analyses audio recordings: WAV and \
Broadcast Wave files, restoration filters, effects, a non-destructive editor with undo and forensic analysis tools.")
set(CPACK_PACKAGE_CONTACT "Vexor developers <vexor@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its window-system plugins (xcb, wayland, offscreen) there: without them it cannot start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The MP3 encoder it runs when found, and the desktop's MIME and icon caches.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lame, desktop-file-utils, hicolor-icon-theme")
include(CPack)
