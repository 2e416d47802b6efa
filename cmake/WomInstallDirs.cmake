# The installed tree's layout, relative to the prefix: the programs in bin, the module in the
# multiarch library folder, the plug-ins in a zelt folder below it. The install rules and the
# programs that find their parts relative to themselves read these.
include(GNUInstallDirs)
set(WOM_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(WOM_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
# GNUInstallDirs adds the multiarch folder only for the /usr prefix; the tree is laid out the
# same wherever it is installed.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WOM_INSTALL_LIBDIR MATCHES "/${CMAKE_LIBRARY_ARCHITECTURE}$")
    string(APPEND WOM_INSTALL_LIBDIR "/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
set(WOM_INSTALL_PLUGINDIR ${WOM_INSTALL_LIBDIR}/zelt)
# The module as a host loads it: by its soname.
set(WOM_MODULE_SOVERSION 1)
set(WOM_MODULE_SONAME libwomanager.so.${WOM_MODULE_SOVERSION})

# The path of an installed folder from the programs' folder, e.g. "../lib/x86_64-linux-gnu".
function(wom_install_path_from_bin out folder)
    set(base "/${WOM_INSTALL_BINDIR}")
    set(target "/${folder}")
    if(IS_ABSOLUTE "${WOM_INSTALL_BINDIR}")
        set(base "${WOM_INSTALL_BINDIR}")
    endif()
    if(IS_ABSOLUTE "${folder}")
        set(target "${folder}")
    endif()
    cmake_path(RELATIVE_PATH target BASE_DIRECTORY "${base}" OUTPUT_VARIABLE relative)
    set(${out} "${relative}" PARENT_SCOPE)
endfunction()
