# Feeds the editor's interactive mode a few commands, bad ones among them,
# and checks what it answers: the caret moves by characters (never into the
# middle of "ü"), control bytes from the input come back escaped, a jump out
# of range says why, and the disabled menu items are localised too.
string(ASCII 27 escape)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/editor-input.txt
    "help\ntype abc\nfrobnicate\nundo\n"
    "type Grüße\nmove 3\ntype x\ndelete 2\n"
    "frobnicate ${escape}[31m\ngoto 9\ngoto -1\nundo\nundo\nundo\nundo\nlang de\nquit\n")
execute_process(COMMAND ${PROGRAM} --interactive
    INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/editor-input.txt
    OUTPUT_VARIABLE out RESULT_VARIABLE result)
foreach(expected "type TEXT" "text: \"abc|\"" "frobnicate: unknown command" "text: \"|\""
        "text: \"Grüx|ße\"" "text: \"Gr|ße\"" "frobnicate \\x1b[31m: unknown command"
        "goto 9: there is no level 9" "goto -1: goto needs a level"
        "undo: there is nothing to undo; nothing changed"
        "Bearbeiten: [&Rückgängig - deaktiviert] [&Wiederholen Tippen]")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing '${expected}' in:\n${out}")
    endif()
endforeach()
string(FIND "${out}" "${escape}" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "a control byte reached the terminal:\n${out}")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the editor exited with ${result}")
endif()
