# Debian packages of the shipped build (cpack -G DEB in a build configured with
# -DQELUNDO_DEBIAN=ON and the prefix /usr; ./build.sh deb builds and checks them).
#
# Split as Debian splits a library: one runtime package per shared library,
# named after its SONAME (libqelundo.so.0.2 -> libqelundo0.2), holding only the
# versioned library; one development package, libqelundo-dev, with the
# headers, the .so links, the CMake package and the pkg-config file, depending
# on the runtime packages of this version and on the Boost headers. The
# libraries are stripped; their debug information stays in the build tree.
#
# Included last, after every install() rule: CPack takes the components known
# at that point. A layer on top of the core (the Qt one below) installs its
# versioned library into a runtime component of its own (`qt`) and its link,
# headers, CMake export and .pc into a development component (`qt-dev`), and
# gets two packages the same way:
#     qelundo_debian_runtime_package(qt qelundo-qt "...")
#     qelundo_debian_dev_package(qt-dev libqelundo-qt-dev "qt6-base-dev" "...")
#     qelundo_debian_layer(qt qt-dev)
# Its runtime package depends on the core's, its development package on
# its runtime package, on libqelundo-dev and on the toolkit's own
# development package.

set(QELUNDO_DEBIAN_MAINTAINER "qelundo developers <qelundo-devel@lists.qelundo.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(QELUNDO_DEBIAN_RELEASE 1 CACHE STRING "Debian revision of the packages")

set(QELUNDO_DEBIAN_VERSION ${PROJECT_VERSION}-${QELUNDO_DEBIAN_RELEASE})
set(QELUNDO_DEBIAN_DOC_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)

# The changelog every package carries, compressed as Debian wants it.
string(TIMESTAMP QELUNDO_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${QELUNDO_DEBIAN_DOC_DIR}/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    RESULT_VARIABLE QELUNDO_GZIP_RESULT)
if(NOT QELUNDO_GZIP_RESULT EQUAL 0)
    message(FATAL_ERROR "QELUNDO_DEBIAN: gzip failed (${QELUNDO_GZIP_RESULT})")
endif()

# Debian's name for the runtime package of a shared library: the SONAME's
# library name and version, with a hyphen when the name ends in a digit.
function(qelundo_debian_library_package_name target outName)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    get_target_property(soversion ${target} SOVERSION)
    if(name MATCHES "[0-9]$")
        set(${outName} lib${name}-${soversion} PARENT_SCOPE)
    else()
        set(${outName} lib${name}${soversion} PARENT_SCOPE)
    endif()
endfunction()

# The documentation every Debian package carries in /usr/share/doc/<package>.
function(qelundo_debian_package_docs component package)
    install(FILES ${QELUNDO_DEBIAN_DOC_DIR}/copyright
        ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
        COMPONENT ${component})
endfunction()

function(qelundo_debian_runtime_package component target summary)
    qelundo_debian_library_package_name(${target} package)
    string(TOUPPER ${component} COMPONENT)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package} PARENT_SCOPE)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_SECTION libs PARENT_SCOPE)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA ${QELUNDO_DEBIAN_DOC_DIR}/triggers
        PARENT_SCOPE)
    set(CPACK_COMPONENT_${COMPONENT}_DESCRIPTION "${summary}, shared library.
${CPACK_PACKAGE_DESCRIPTION}" PARENT_SCOPE)
    qelundo_debian_package_docs(${component} ${package})
    set(QELUNDO_DEBIAN_PACKAGE_${component} ${package} PARENT_SCOPE)
endfunction()

set(CPACK_PACKAGE_NAME qelundo)
set(CPACK_PACKAGE_VENDOR "qelundo developers")
set(CPACK_PACKAGE_CONTACT "${QELUNDO_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION
    "qelundo gives a host application linear undo and redo: the host describes
each change as an action that knows how to redo and undo itself, and hands it
to a history that records it, limits the number of steps, undoes, redoes and
jumps between levels, with serial numbers for a modified indicator,
composite actions, state restorers and localised menu texts.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QELUNDO_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QELUNDO_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE qelundo)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries of this build depend on each other; their packages' relations
# come from the component dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

if(TARGET qelcore)
    qelundo_debian_runtime_package(core qelcore
        "Core services of qelundo (strings, localiser, errors)")
    list(APPEND QELUNDO_DEBIAN_RUNTIME core)
endif()
qelundo_debian_runtime_package(undo qelundo "The undo history, actions and composites")
list(APPEND QELUNDO_DEBIAN_RUNTIME undo)

# A development package: `depends` names the packages outside this build
# that it needs besides the component dependencies.
function(qelundo_debian_dev_package component package depends summary)
    string(TOUPPER ${component} COMPONENT)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package} PARENT_SCOPE)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_SECTION libdevel PARENT_SCOPE)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
    set(CPACK_COMPONENT_${COMPONENT}_DESCRIPTION "${summary}
${CPACK_PACKAGE_DESCRIPTION}" PARENT_SCOPE)
    qelundo_debian_package_docs(${component} ${package})
endfunction()

# Layers on top of the core: pairs of runtime and development components.
set(QELUNDO_DEBIAN_LAYERS)
macro(qelundo_debian_layer runtime dev)
    list(APPEND QELUNDO_DEBIAN_LAYERS ${runtime})
    set(QELUNDO_DEBIAN_LAYER_DEV_${runtime} ${dev})
endmacro()

qelundo_debian_dev_package(dev libqelundo-dev "libboost-dev (>= 1.66)"
    "Development files: the headers, the CMake package
(find_package(qelundo)) and the pkg-config file (qelundo).")

if(QELUNDO_HAVE_QT)
    qelundo_debian_runtime_package(qt qelundo-qt
        "The Qt 6 layer of qelundo (history signals, menu actions, list model and view)")
    qelundo_debian_dev_package(qt-dev ${QELUNDO_QT_DEV_PACKAGE} "qt6-base-dev"
        "Development files of the Qt 6 layer: its headers, the CMake component
(find_package(qelundo COMPONENTS qt)) and the pkg-config file (qelundo-qt).")
    qelundo_debian_layer(qt qt-dev)
endif()

# The wxWidgets layer: libqelundo-wx<version> with the library and its German
# catalogue, libqelundo-wx-dev with what a build needs.
if(QELUNDO_HAVE_WX)
    qelundo_debian_runtime_package(wx qelundo-wx
        "The wxWidgets layer of qelundo (history events, Edit menu, history list)")
    qelundo_debian_dev_package(wx-dev libqelundo-wx-dev "libwxgtk3.2-dev"
        "Development files of the wxWidgets layer: its headers, the CMake component
(find_package(qelundo COMPONENTS wx)) and the pkg-config file (qelundo-wx).")
    qelundo_debian_layer(wx wx-dev)
endif()

set(CPACK_COMPONENTS_ALL ${QELUNDO_DEBIAN_RUNTIME} dev)
foreach(layer IN LISTS QELUNDO_DEBIAN_LAYERS)
    list(APPEND CPACK_COMPONENTS_ALL ${layer} ${QELUNDO_DEBIAN_LAYER_DEV_${layer}})
endforeach()

include(CPack)
cpack_add_component(dev DEPENDS ${QELUNDO_DEBIAN_RUNTIME})
if(TARGET qelcore)
    cpack_add_component(core)
    cpack_add_component(undo DEPENDS core)
else()
    cpack_add_component(undo)
endif()
foreach(layer IN LISTS QELUNDO_DEBIAN_LAYERS)
    cpack_add_component(${layer} DEPENDS undo)
    cpack_add_component(${QELUNDO_DEBIAN_LAYER_DEV_${layer}} DEPENDS ${layer} dev)
endforeach()
