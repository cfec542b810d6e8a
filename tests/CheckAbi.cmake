# The ABI of a built shared library against its checked-in baseline.
#
#   cmake -DABIDW=... -DABIDIFF=... -DLIBRARY=<lib.so> -DBASELINE=<abi/lib.abi>
#         -DHEADERS=<include> [-DRECORD=ON] -P CheckAbi.cmake
#
# The library is described with abidw exactly as the baseline was (public
# types only, no source locations or build paths), and the two descriptions
# are compared: any change but an addition (added functions and variables are
# fine) fails. Comparing the descriptions, and not the library itself, keeps
# both sides read the same way. With RECORD=ON the description becomes the
# new baseline (./build.sh abi-baseline, on purpose after an intended change).
set(options --headers-dir ${HEADERS} --drop-private-types --no-corpus-path --no-show-locs
    --no-comp-dir-path --no-elf-needed)
if(RECORD)
    set(current ${BASELINE})
else()
    get_filename_component(name ${LIBRARY} NAME)
    set(current ${CMAKE_CURRENT_BINARY_DIR}/${name}.abi)
endif()
execute_process(COMMAND ${ABIDW} ${options} --out-file ${current} ${LIBRARY}
    RESULT_VARIABLE result ERROR_VARIABLE report)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "abidw (${result}) could not describe ${LIBRARY}:\n${report}")
endif()
if(RECORD)
    message(STATUS "${BASELINE} recorded from ${LIBRARY}")
    return()
endif()
execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE} ${current}
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "abidiff (${result}): the ABI of ${LIBRARY} differs from ${BASELINE}:\n${report}")
endif()
message(STATUS "ABI of ${LIBRARY} matches ${BASELINE}")
