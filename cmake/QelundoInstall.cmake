include(CMakePackageConfigHelpers)

set(QELUNDO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelundo)
set(QELUNDO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The Debian package that brings the qt component (cmake/QelundoDebian.cmake
# names it so; the CMake package names it when the component is missing).
set(QELUNDO_QT_DEV_PACKAGE libqelundo-qt-dev)
set(QELUNDO_TRANSLATIONS_INSTALL_DIR
    ${CMAKE_INSTALL_DATADIR}/qelundo-qt${QELUNDO_SOVERSION}/translations)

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
    FILES_MATCHING PATTERN "*.h" PATTERN "qt" EXCLUDE PATTERN "imgui" EXCLUDE
    PATTERN "wx" EXCLUDE)
install(EXPORT qelundoTargets
    NAMESPACE qelundo::
    DESTINATION ${QELUNDO_CMAKE_DIR}
    COMPONENT dev)

# qelundo_install_layer(<target> <folder> <export set> <component>): a
# toolkit layer's library, its headers (include/qelundo/<folder>) and its
# export set; the runtime in <component>, what a build needs in
# <component>-dev.
function(qelundo_install_layer target folder exportSet component)
    install(TARGETS ${target}
        EXPORT ${exportSet}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT ${component} NAMELINK_COMPONENT ${component}-dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}-dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    install(DIRECTORY include/qelundo/${folder}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelundo
        COMPONENT ${component}-dev
        FILES_MATCHING PATTERN "*.h")
    install(EXPORT ${exportSet}
        NAMESPACE qelundo::
        DESTINATION ${QELUNDO_CMAKE_DIR}
        COMPONENT ${component}-dev)
endfunction()

# The Qt library: its own export set, found by COMPONENTS qt; its runtime in
# the install component `qt`, what a build needs in `qt-dev`.
if(QELUNDO_HAVE_QT)
    qelundo_install_layer(qelundo-qt qt qelundoQtTargets qt)
    # The compiled translations belong to the runtime; their folder carries
    # the SOVERSION, so that runtime packages of two versions can be
    # installed side by side. The CMake package gives it as
    # qelundo_TRANSLATIONS_DIR, pkg-config as the variable translationsdir.
    install(FILES translations/qelundo_de.ts
        DESTINATION ${QELUNDO_TRANSLATIONS_INSTALL_DIR}
        COMPONENT qt-dev)
    if(QELUNDO_LRELEASE)
        install(FILES ${PROJECT_BINARY_DIR}/translations/qelundo_de.qm
            DESTINATION ${QELUNDO_TRANSLATIONS_INSTALL_DIR}
            COMPONENT qt)
    endif()
endif()

# The Dear ImGui tools: a static library with its own export set, found by
# COMPONENTS imgui; all of it in the install component `imgui-dev`.
if(QELUNDO_HAVE_IMGUI)
    install(TARGETS qelundo-imgui
        EXPORT qelundoImGuiTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT imgui-dev)
    install(DIRECTORY include/qelundo/imgui
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelundo
        COMPONENT imgui-dev
        FILES_MATCHING PATTERN "*.h")
    install(EXPORT qelundoImGuiTargets
        NAMESPACE qelundo::
        DESTINATION ${QELUNDO_CMAKE_DIR}
        COMPONENT imgui-dev)
endif()

# The wxWidgets library: its own export set, found by COMPONENTS wx; its
# runtime and German catalogue in the install component `wx`, what a build
# needs in `wx-dev`.
if(QELUNDO_HAVE_WX)
    qelundo_install_layer(qelundo-wx wx qelundoWxTargets wx)
    install(FILES cmake/QelundoFindWx.cmake
        DESTINATION ${QELUNDO_CMAKE_DIR}
        COMPONENT wx-dev)
    if(QELUNDO_MSGFMT)
        install(FILES ${PROJECT_BINARY_DIR}/translations/de/LC_MESSAGES/qelundo.mo
            DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/de/LC_MESSAGES
            COMPONENT wx)
    endif()
endif()

configure_package_config_file(cmake/qelundoConfig.cmake.in
    ${PROJECT_BINARY_DIR}/qelundoConfig.cmake
    INSTALL_DESTINATION ${QELUNDO_CMAKE_DIR}
    PATH_VARS QELUNDO_TRANSLATIONS_INSTALL_DIR)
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

if(QELUNDO_HAVE_QT)
    set(QELUNDO_QT_PC_CFLAGS "")
    if(NOT QELUNDO_SHARED)
        set(QELUNDO_QT_PC_CFLAGS "-DQELUNDO_QT_STATIC")
    endif()
    configure_file(cmake/qelundo-qt.pc.in ${PROJECT_BINARY_DIR}/qelundo-qt.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/qelundo-qt.pc DESTINATION ${QELUNDO_PKGCONFIG_DIR}
        COMPONENT qt-dev)
endif()

if(QELUNDO_HAVE_IMGUI)
    configure_file(cmake/qelundo-imgui.pc.in ${PROJECT_BINARY_DIR}/qelundo-imgui.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/qelundo-imgui.pc DESTINATION ${QELUNDO_PKGCONFIG_DIR}
        COMPONENT imgui-dev)
endif()

if(QELUNDO_HAVE_WX)
    # wxWidgets has no pkg-config file: its flags, as wx-config gave them to
    # this build, are written out here.
    set(QELUNDO_WX_PC_CFLAGS "")
    if(NOT QELUNDO_SHARED)
        set(QELUNDO_WX_PC_CFLAGS "-DQELUNDO_WX_STATIC")
    endif()
    foreach(definition IN LISTS wxWidgets_DEFINITIONS)
        string(APPEND QELUNDO_WX_PC_CFLAGS " -D${definition}")
    endforeach()
    foreach(directory IN LISTS wxWidgets_INCLUDE_DIRS)
        string(APPEND QELUNDO_WX_PC_CFLAGS " -I${directory}")
    endforeach()
    foreach(flag IN LISTS wxWidgets_CXX_FLAGS)
        if(NOT flag MATCHES "^-[ID]")
            string(APPEND QELUNDO_WX_PC_CFLAGS " ${flag}")
        endif()
    endforeach()
    set(QELUNDO_WX_PC_LIBS "")
    foreach(library IN LISTS wxWidgets_LIBRARIES)
        if(library)
            string(APPEND QELUNDO_WX_PC_LIBS " ${library}")
        endif()
    endforeach()
    configure_file(cmake/qelundo-wx.pc.in ${PROJECT_BINARY_DIR}/qelundo-wx.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/qelundo-wx.pc DESTINATION ${QELUNDO_PKGCONFIG_DIR}
        COMPONENT wx-dev)
endif()
