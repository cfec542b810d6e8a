# Compares a built library with its checked-in ABI baseline and fails on any
# change that is not an addition (added functions and variables are fine).
# Refresh the baseline on purpose with ./build.sh abi-baseline.
execute_process(
    COMMAND ${ABIDIFF} --headers-dir1 ${HEADERS} --headers-dir2 ${HEADERS} --no-added-syms
        ${BASELINE} ${LIBRARY}
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "abidiff (${result}): the ABI of ${LIBRARY} differs from ${BASELINE}:\n${report}")
endif()
message(STATUS "ABI of ${LIBRARY} matches ${BASELINE}")
