# Writes every ```cpp block of a Markdown file (GUIDE), in order, into one
# source file (OUTPUT), followed by MAIN (by default the guide's main; pass
# -DMAIN= for a file whose blocks bring their own). FENCE, a regular
# expression, names the blocks' language when it is not cpp (a script that
# includes this one sets it, and MAIN, for another chapter). Semicolons and
# brackets are hidden while the text is a CMake list.
if(NOT DEFINED FENCE)
    set(FENCE "cpp")
endif()
file(READ ${GUIDE} text)
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REPLACE "[" "@OPEN@" text "${text}")
string(REPLACE "]" "@CLOSE@" text "${text}")
string(REGEX MATCHALL "```${FENCE}\n[^`]*```" blocks "${text}")
get_filename_component(source ${GUIDE} NAME)
set(code "// Generated from ${source}: every code block, in order.\n")
foreach(block IN LISTS blocks)
    string(REGEX REPLACE "^```${FENCE}\n" "" block "${block}")
    string(REGEX REPLACE "```$" "" block "${block}")
    string(APPEND code "${block}\n")
endforeach()
string(REPLACE "@SEMICOLON@" ";" code "${code}")
string(REPLACE "@OPEN@" "[" code "${code}")
string(REPLACE "@CLOSE@" "]" code "${code}")
if(NOT DEFINED MAIN)
    set(MAIN "int main() { Document document; return EditSession(document) && Patterns() ? 0 : 1; }")
endif()
string(APPEND code "${MAIN}\n")
file(WRITE ${OUTPUT}.new "${code}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
