# Warnings for every target of this project; errors in development builds.
function(qelundo_set_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
            -Wnon-virtual-dtor)
        if(QELUNDO_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QELUNDO_WARNINGS_AS_ERRORS}>:/WX>)
    endif()
endfunction()

# The SONAME's version: before 1.0 any minor release may break the binary
# interface, so it is major.minor (libqelundo.so.0.2); from 1.0 on, the major.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(QELUNDO_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
    set(QELUNDO_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

# One of the two libraries: headers, C++ level, hidden symbols, SONAME.
# `prefix` is the export macro prefix (QELCORE or QELUNDO).
function(qelundo_configure_library target prefix)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    # Hosts need C++17 for the headers; the library itself is built as C++20.
    target_compile_features(${target} PUBLIC cxx_std_17)
    target_compile_definitions(${target} PRIVATE ${prefix}_BUILDING)
    if(NOT QELUNDO_SHARED)
        target_compile_definitions(${target} PUBLIC ${prefix}_STATIC)
    endif()
    set_target_properties(${target} PROPERTIES
        CXX_STANDARD 20
        CXX_STANDARD_REQUIRED ON
        CXX_EXTENSIONS OFF
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON
        VERSION ${PROJECT_VERSION}
        SOVERSION ${QELUNDO_SOVERSION})
    # Calls inside the library go straight to its own functions instead of
    # through the symbol table, so that they can be inlined.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    endif()
    # Debug information names the sources relative to the source tree, so that
    # the shipped libraries and the ABI baselines do not depend on where the
    # tree was built. Every loop starts a 64-byte block, so that a change
    # elsewhere in the library cannot move a hot loop across a fetch boundary:
    # without it the history's searches ran up to 18 % slower or faster from
    # build to build (docs/performance.md, "Code placement").
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE
            -fdebug-prefix-map=${PROJECT_SOURCE_DIR}/= -falign-loops=64)
    endif()
    qelundo_set_warnings(${target})
    # Installed under a prefix, each library finds the others beside it, also
    # for a program that links only one of them (the linker's --as-needed
    # keeps only the libraries a program calls itself).
    if(QELUNDO_SHARED AND NOT APPLE AND NOT WIN32)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
endfunction()
