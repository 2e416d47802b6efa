# What an install holds (cmake --install, and the Debian package made from it): the SDK headers,
# the module with its soname, the chromaprint plug-in in the plug-in folder, wom-host and
# wom-service with their man pages, the documents, and zelt.pc and the CMake package zelt for
# building against the SDK. Nothing of src/ and nothing of the tests: only what is named here.
include(CMakePackageConfigHelpers)

# Debian's name for the project; the documents go into its folder.
set(WOM_PACKAGE_NAME work-order-manager)
set(WOM_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WOM_PACKAGE_NAME})

set(_wom_cmake_package_dir ${WOM_INSTALL_LIBDIR}/cmake/zelt)

set(_wom_exported zelt_sdk)
if(TARGET womanager)
    # A host that links the module gets the headers with it.
    target_link_libraries(womanager INTERFACE zelt_sdk)
    list(APPEND _wom_exported womanager)
endif()
install(TARGETS ${_wom_exported} EXPORT zeltTargets
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        LIBRARY DESTINATION ${WOM_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${WOM_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${WOM_INSTALL_BINDIR})
install(EXPORT zeltTargets NAMESPACE zelt:: DESTINATION ${_wom_cmake_package_dir})

if(TARGET zeltchromaprint)
    install(TARGETS zeltchromaprint LIBRARY DESTINATION ${WOM_INSTALL_PLUGINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/plugins/chromaprint/README.md
            DESTINATION ${WOM_INSTALL_DOCDIR} RENAME README.chromaprint.md)
endif()
foreach(_wom_tool wom-host wom-service)
    if(TARGET ${_wom_tool})
        install(TARGETS ${_wom_tool} RUNTIME DESTINATION ${WOM_INSTALL_BINDIR})
        install(FILES ${PROJECT_SOURCE_DIR}/tools/${_wom_tool}/${_wom_tool}.1
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${WOM_INSTALL_DOCDIR})
# Debian reads the licence from the copyright file, in its machine-readable form: LICENSE's
# notice and text, each line of the text indented and its empty lines a lone dot.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _wom_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _wom_notice "${_wom_license}")
set(WOM_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${_wom_license}" "Permission" _wom_body_start)
string(SUBSTRING "${_wom_license}" ${_wom_body_start} -1 _wom_body)
string(STRIP "${_wom_body}" _wom_body)
string(REPLACE "\n\n" "\n.\n" _wom_body "${_wom_body}")
string(REPLACE "\n" "\n " WOM_LICENSE_BODY " ${_wom_body}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/copyright.in
               ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/copyright DESTINATION ${WOM_INSTALL_DOCDIR})

# zelt.pc names the prefix the install goes to, which is known only once it runs (cmake
# --install --prefix P, or /usr for the package), so it is written then; the rest is filled in
# now.
set(WOM_PC_PREFIX "@WOM_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/zelt.pc.in
               ${PROJECT_BINARY_DIR}/package/zelt.pc.in @ONLY)
install(CODE "
    set(WOM_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(_wom_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${WOM_INSTALL_LIBDIR}/pkgconfig/zelt.pc\")
    message(STATUS \"Installing: \${_wom_pc}\")
    configure_file(\"${PROJECT_BINARY_DIR}/package/zelt.pc.in\" \"\${_wom_pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_wom_pc}\")")

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/zeltConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/zeltConfig.cmake
                              INSTALL_DESTINATION ${_wom_cmake_package_dir}
                              PATH_VARS WOM_INSTALL_PLUGINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/zeltConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/zeltConfig.cmake
              ${PROJECT_BINARY_DIR}/package/zeltConfigVersion.cmake
        DESTINATION ${_wom_cmake_package_dir})
