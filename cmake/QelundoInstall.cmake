include(CMakePackageConfigHelpers)

set(QELUNDO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelundo)
set(QELUNDO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Components as the Debian packages split them: each versioned shared library
# in its own runtime component (`core`, `undo`), everything a build needs in `dev`.
install(TARGETS qelcore
    EXPORT qelundoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT core NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT core)
install(TARGETS qelundo
    EXPORT qelundoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT undo NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT undo)
install(DIRECTORY include/qelcore include/qelundo
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT dev
    FILES_MATCHING PATTERN "*.h")
install(EXPORT qelundoTargets
    NAMESPACE qelundo::
    DESTINATION ${QELUNDO_CMAKE_DIR}
    COMPONENT dev)

configure_package_config_file(cmake/qelundoConfig.cmake.in
    ${PROJECT_BINARY_DIR}/qelundoConfig.cmake
    INSTALL_DESTINATION ${QELUNDO_CMAKE_DIR})
# Before 1.0 a new minor version may break compatibility.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qelundoConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/qelundoConfig.cmake
    ${PROJECT_BINARY_DIR}/qelundoConfigVersion.cmake
    DESTINATION ${QELUNDO_CMAKE_DIR}
    COMPONENT dev)

# The pkg-config file finds its prefix from its own place, so the package can
# be installed under any prefix (cmake --install --prefix) and moved.
file(RELATIVE_PATH QELUNDO_PC_TO_PREFIX
    /prefix/${QELUNDO_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" QELUNDO_PC_TO_PREFIX "${QELUNDO_PC_TO_PREFIX}")
set(QELUNDO_PC_CFLAGS "")
if(NOT QELUNDO_SHARED)
    set(QELUNDO_PC_CFLAGS "-DQELUNDO_STATIC -DQELCORE_STATIC")
endif()
if(Boost_INCLUDE_DIRS AND NOT Boost_INCLUDE_DIRS STREQUAL "/usr/include")
    string(APPEND QELUNDO_PC_CFLAGS " -I${Boost_INCLUDE_DIRS}")
endif()
configure_file(cmake/qelundo.pc.in ${PROJECT_BINARY_DIR}/qelundo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelundo.pc DESTINATION ${QELUNDO_PKGCONFIG_DIR} COMPONENT dev)
