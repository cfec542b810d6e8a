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
# at that point. A further library (say a libqelundo-qt0.2 package) installs its
# versioned library into a component of its own and its link and headers into
# `dev`, and gets its package next to the two below:
#     qelundo_debian_runtime_package(qt qelundo-qt "Qt adapter ...")
#     list(APPEND QELUNDO_DEBIAN_RUNTIME qt)
# plus cpack_add_component(qt DEPENDS undo) at the end.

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

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqelundo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libboost-dev (>= 1.66)")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Development files: the headers, the CMake package
(find_package(qelundo)) and the pkg-config file (qelundo).
${CPACK_PACKAGE_DESCRIPTION}")
qelundo_debian_package_docs(dev libqelundo-dev)

# qelundo-qt's install components (qt, qt-dev) have no Debian package yet:
# the packages are made from these components only.
set(CPACK_COMPONENTS_ALL ${QELUNDO_DEBIAN_RUNTIME} dev)

include(CPack)
cpack_add_component(dev DEPENDS ${QELUNDO_DEBIAN_RUNTIME})
if(TARGET qelcore)
    cpack_add_component(core)
    cpack_add_component(undo DEPENDS core)
else()
    cpack_add_component(undo)
endif()
