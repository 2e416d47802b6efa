# The Debian package (cpack -G DEB in a build tree): the install of cmake/WomInstall.cmake under
# /usr, its dependencies computed from the libraries the binaries need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${WOM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The work order manager developers <maintainers@murlowick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "work order manager: CD track fingerprints uploaded to the recognition service")
set(CPACK_PACKAGE_DESCRIPTION
    "The work order manager module (libwomanager.so.1) that a media player loads to fingerprint \
CD tracks through signature-generator plug-ins and upload the submissions to the service; the \
chromaprint plug-in; wom-host, a command-line host, and wom-service, the reference service; \
and the SDK for hosts and plug-ins (headers, zelt.pc, the CMake package zelt).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs with the prefix /usr under a staging DESTDIR, so what it writes at install
# time (zelt.pc) names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library has a soname other packages may depend on.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig learns of the library when the package is installed or removed.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/package/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
