# Where an install puts things, relative to its prefix; the tools find the module and the
# plug-in folder from these too. Libraries go under the multiarch folder whatever the prefix,
# as Debian lays them out: lib/<multiarch>/libwomanager.so.1, lib/<multiarch>/zelt/ for the
# plug-ins.
include(GNUInstallDirs)

set(WOM_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WOM_INSTALL_LIBDIR MATCHES "/${CMAKE_LIBRARY_ARCHITECTURE}$")
    string(APPEND WOM_INSTALL_LIBDIR "/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
set(WOM_INSTALL_PLUGINDIR ${WOM_INSTALL_LIBDIR}/zelt)
# Debian's name for the project; the documents go into its folder.
set(WOM_PACKAGE_NAME work-order-manager)
set(WOM_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WOM_PACKAGE_NAME})
