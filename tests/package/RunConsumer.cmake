# Installs the built library into a fresh prefix, then builds and runs a
# consumer against it, through find_package or through pkg-config.
#
# cmake -DMODE=find_package|pkg-config|qt-find_package|qt-pkg-config|imgui-find_package|
#       imgui-pkg-config|wx-find_package|wx-pkg-config
#       -DBUILD_DIR=... -DWORK_DIR=...
#       -DSOURCE_DIR=... -DCXX=... -DGENERATOR=... [-DSTATIC_FROM=<library source>]
#       -P RunConsumer.cmake
#
# With STATIC_FROM, the library is first built anew from that source tree as
# static libraries without Qt, and that build is installed (the core without
# Qt; its consumer also checks that the qt component is absent).

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
    endif()
    message(STATUS "${out}")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
if(STATIC_FROM)
    set(BUILD_DIR ${WORK_DIR}/static-library)
    run(${CMAKE_COMMAND} -S ${STATIC_FROM} -B ${BUILD_DIR} -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
        -DQELUNDO_BUILD_TESTS=OFF -DQELUNDO_BUILD_EXAMPLES=OFF -DQELUNDO_QT=OFF
        -DQELUNDO_WX=OFF)
    run(${CMAKE_COMMAND} --build ${BUILD_DIR})
    file(GLOB shared ${BUILD_DIR}/*.so*)
    if(shared)
        message(FATAL_ERROR "a static build made shared libraries: ${shared}")
    endif()
    if(EXISTS ${BUILD_DIR}/qelundo-qt.pc)
        message(FATAL_ERROR "a build without Qt made the qt component")
    endif()
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(MODE STREQUAL "find_package" AND STATIC_FROM)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/no_qt -B ${WORK_DIR}/no-qt -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
endif()
# Builds the consumer project in `inProject` against the prefix and runs it.
function(consume_with_find_package inProject)
    run(${CMAKE_COMMAND} -S ${inProject} -B ${WORK_DIR}/build -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
    run(${WORK_DIR}/build/consumer)
endfunction()

# Compiles `inSource` with the flags pkg-config gives for `inPackage` (and
# the compiler flags after them), then runs it.
function(consume_with_pkg_config inPackage inSource)
    file(GLOB_RECURSE pc_files ${prefix}/*/${inPackage}.pc)
    list(GET pc_files 0 pc_file)
    get_filename_component(pc_dir ${pc_file} DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    execute_process(COMMAND pkg-config --cflags --libs ${inPackage}
        RESULT_VARIABLE result OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "pkg-config does not know ${inPackage} (${pc_file})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${CXX} -std=c++17 ${ARGN} ${inSource} ${flags} -o ${WORK_DIR}/consumer)
    # pkg-config gives no run path: the consumer finds the library like a host
    # whose libraries sit in a non-standard prefix.
    foreach(flag IN LISTS flags)
        if(flag MATCHES "^-L(${prefix}.*)")
            set(ENV{LD_LIBRARY_PATH} ${CMAKE_MATCH_1})
        endif()
    endforeach()
    run(${WORK_DIR}/consumer)
endfunction()

if(MODE STREQUAL "qt-find_package")
    consume_with_find_package(${SOURCE_DIR}/qt/find_package)
elseif(MODE STREQUAL "qt-pkg-config")
    # Qt asks for position-independent code in its users.
    consume_with_pkg_config(qelundo-qt ${SOURCE_DIR}/qt/consumer.cpp -fPIC)
elseif(MODE STREQUAL "imgui-find_package")
    consume_with_find_package(${SOURCE_DIR}/imgui/find_package)
elseif(MODE STREQUAL "imgui-pkg-config")
    consume_with_pkg_config(qelundo-imgui ${SOURCE_DIR}/imgui/consumer.cpp)
elseif(MODE STREQUAL "wx-find_package")
    consume_with_find_package(${SOURCE_DIR}/wx/find_package)
elseif(MODE STREQUAL "wx-pkg-config")
    consume_with_pkg_config(qelundo-wx ${SOURCE_DIR}/wx/consumer.cpp)
elseif(MODE STREQUAL "find_package")
    consume_with_find_package(${SOURCE_DIR}/find_package)
elseif(MODE STREQUAL "pkg-config")
    consume_with_pkg_config(qelundo ${SOURCE_DIR}/consumer.cpp)
else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
