# The Debian package, made by `cpack -G DEB` in the build folder from the
# install rules (scripts/package.sh). dpkg-shlibdeps finds the libraries the
# program links; what it loads at run time is named by hand, as nothing links
# it: the font the Chinese text needs to render and Qt's platform plugins (the
# window; Qt only recommends them, so an install without recommended packages
# could not open it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmosearch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "PelmoSearch developers <pelmosearch@fernlow.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search train tickets offered for resale")
set(CPACK_PACKAGE_DESCRIPTION [=[PelmoSearch is a desktop program for people looking for a train ticket
that someone offers for resale. Type a train number or a station name
and it fetches the offers from a ticket-listing site and lists each
offer's title, train number, carriage type, departure date and update
time; a double-click opens the offer's page in the browser. Without a
window, "PelmoSearch --search T25" prints the offers as TSV, CSV or JSON
for scripts, and "PelmoSearch --watch T25" keeps watching and prints each
new offer as a line of JSON, for a user service (an example unit is in the
documentation).

The window is in Chinese. The site's address is set in a settings file
or on the command line.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-qpa-plugins")
# QtKeychain reaches the desktop's secret store through libsecret, which it
# loads at run time: dpkg-shlibdeps cannot see it. Without it the push token
# is not kept, and nothing else is lost.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsecret-1-0)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian wants them whatever the umask of whoever builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
# For the tests: this build makes the package.
set(PELMO_DEB_PACKAGE ON)
