# The package tests' steps: installs a build into a prefix once, then builds
# and runs consumers against that prefix, through find_package or through
# pkg-config.
#
# cmake -DMODE=install -DBUILD_DIR=... -DPREFIX=... -P RunConsumer.cmake
#       installs the build in BUILD_DIR into PREFIX.
# cmake -DMODE=install -DSTATIC_FROM=<library source> -DWORK_DIR=... -DPREFIX=...
#       -DCXX=... -DGENERATOR=... -P RunConsumer.cmake
#       builds the library anew in WORK_DIR as static libraries without Qt
#       and installs that build into PREFIX.
# cmake -DMODE=find_package|pkg-config|qt-find_package|qt-pkg-config|imgui-find_package|
#       imgui-pkg-config|wx-find_package|wx-pkg-config
#       -DPREFIX=... -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DCXX=...
#       -DGENERATOR=... [-DSTATIC=ON] -P RunConsumer.cmake
#       builds and runs a consumer against PREFIX, installed from BUILD_DIR;
#       with STATIC (a static build without Qt), the find_package consumer
#       also checks that the qt component is absent.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
    endif()
    message(STATUS "${out}")
endfunction()

set(prefix ${PREFIX})
if(MODE STREQUAL "install")
    file(REMOVE_RECURSE ${prefix})
    if(STATIC_FROM)
        set(BUILD_DIR ${WORK_DIR})
        file(REMOVE_RECURSE ${BUILD_DIR})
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

    # The installed shared libraries find each other through a run path relative
    # to their own place, and nothing points into the build tree.
    file(GLOB installed_libraries ${prefix}/lib*/libq*.so.*)
    foreach(library IN LISTS installed_libraries)
        execute_process(COMMAND readelf -d ${library} OUTPUT_VARIABLE dynamic)
        if(NOT dynamic MATCHES "RUNPATH\\) +Library runpath: \\[\\$ORIGIN\\]")
            message(FATAL_ERROR "${library}: run path is not $ORIGIN alone:\n${dynamic}")
        endif()
    endforeach()
    return()
endif()

if(NOT EXISTS ${prefix})
    message(FATAL_ERROR "nothing installed in ${prefix}: run its install test first")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(MODE STREQUAL "find_package" AND STATIC)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/no_qt -B ${WORK_DIR}/no-qt -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
    # Asked for it anyway, find_package names the component and its package.
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/missing_qt
        -B ${WORK_DIR}/missing-qt -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
        -DCMAKE_PREFIX_PATH=${prefix}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result EQUAL 0 OR NOT out MATCHES "component \"qt\"" OR NOT out MATCHES "libqelundo-qt-dev")
        message(FATAL_ERROR "a missing qt component was not reported by name (${result}):\n${out}")
    endif()
endif()

# Fails unless `inProgram` needs the library `inNeeded` and none of
# `inNotNeeded`: a consumer that calls one library alone lists only it.
function(expect_needed inProgram inNeeded)
    execute_process(COMMAND readelf -d ${inProgram} OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "NEEDED\\) +Shared library: \\[${inNeeded}\\.so")
        message(FATAL_ERROR "${inProgram} does not need ${inNeeded}:\n${dynamic}")
    endif()
    foreach(library IN LISTS ARGN)
        if(dynamic MATCHES "NEEDED\\) +Shared library: \\[${library}\\.so")
            message(FATAL_ERROR "${inProgram} needs ${library} itself; it tests nothing:\n${dynamic}")
        endif()
    endforeach()
endfunction()

# Runs the consumers that call one library alone, when the libraries are
# shared (`inDir`: where they were built).
function(run_only_consumers inDir)
    if(STATIC)
        return()
    endif()
    if(EXISTS ${inDir}/undo-only)
        expect_needed(${inDir}/undo-only libqelundo libqelcore)
        run(${inDir}/undo-only)
    endif()
    if(EXISTS ${inDir}/qt-only)
        expect_needed(${inDir}/qt-only libqelundo-qt libqelundo libqelcore)
        run(${inDir}/qt-only)
    endif()
endfunction()

# Builds the consumer project in `inProject` against the prefix and runs its
# programs, with no library path set.
function(consume_with_find_package inProject)
    set(expect_qm OFF)
    if(EXISTS ${BUILD_DIR}/translations/qelundo_de.qm)
        set(expect_qm ON)
    endif()
    run(${CMAKE_COMMAND} -S ${inProject} -B ${WORK_DIR}/build -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
        -DQELUNDO_EXPECT_QM=${expect_qm})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
    run(${WORK_DIR}/build/consumer)
    run_only_consumers(${WORK_DIR}/build)
endfunction()

# Compiles each source with the flags pkg-config gives for `inPackage` (and
# the compiler flags `inExtra`) and the run path to the package's library
# folder, as the README shows, then runs it with no library path set.
function(consume_with_pkg_config inPackage inExtra)
    file(GLOB_RECURSE pc_files ${prefix}/*/${inPackage}.pc)
    list(GET pc_files 0 pc_file)
    get_filename_component(pc_dir ${pc_file} DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    unset(ENV{LD_LIBRARY_PATH})
    execute_process(COMMAND pkg-config --cflags --libs ${inPackage}
        RESULT_VARIABLE result OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND pkg-config --variable=libdir ${inPackage}
        OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "pkg-config does not know ${inPackage} (${pc_file})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(source IN LISTS ARGN)
        get_filename_component(name ${source} NAME_WE)
        string(REPLACE "_" "-" name ${name})
        set(program ${WORK_DIR}/pc/${name})
        file(MAKE_DIRECTORY ${WORK_DIR}/pc)
        # --as-needed as Debian's GCC links by default (Clang does not), so that
        # a program lists only the libraries it calls.
        run(${CXX} -std=c++17 ${inExtra} -Wl,--as-needed ${source} ${flags} -Wl,-rpath,${libdir}
            -o ${program})
        if(name STREQUAL "consumer")
            run(${program})
        endif()
    endforeach()
    run_only_consumers(${WORK_DIR}/pc)
endfunction()

if(MODE STREQUAL "qt-find_package")
    consume_with_find_package(${SOURCE_DIR}/qt/find_package)
elseif(MODE STREQUAL "qt-pkg-config")
    # Qt asks for position-independent code in its users.
    consume_with_pkg_config(qelundo-qt -fPIC ${SOURCE_DIR}/qt/consumer.cpp
        ${SOURCE_DIR}/qt/qt_only.cpp)
elseif(MODE STREQUAL "imgui-find_package")
    consume_with_find_package(${SOURCE_DIR}/imgui/find_package)
elseif(MODE STREQUAL "imgui-pkg-config")
    consume_with_pkg_config(qelundo-imgui "" ${SOURCE_DIR}/imgui/consumer.cpp)
elseif(MODE STREQUAL "wx-find_package")
    consume_with_find_package(${SOURCE_DIR}/wx/find_package)
elseif(MODE STREQUAL "wx-pkg-config")
    consume_with_pkg_config(qelundo-wx "" ${SOURCE_DIR}/wx/consumer.cpp)
elseif(MODE STREQUAL "find_package")
    consume_with_find_package(${SOURCE_DIR}/find_package)
elseif(MODE STREQUAL "pkg-config")
    consume_with_pkg_config(qelundo "" ${SOURCE_DIR}/consumer.cpp ${SOURCE_DIR}/undo_only.cpp)
else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
