# Feeds the editor's interactive mode a few commands, a bad one among them,
# and checks what it answers.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/editor-input.txt "help\ntype abc\nfrobnicate\nundo\nquit\n")
execute_process(COMMAND ${PROGRAM} --interactive
    INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/editor-input.txt
    OUTPUT_VARIABLE out RESULT_VARIABLE result)
foreach(expected "type TEXT" "text: \"abc|\"" "frobnicate: unknown command" "text: \"|\"")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing '${expected}' in:\n${out}")
    endif()
endforeach()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the editor exited with ${result}")
endif()
