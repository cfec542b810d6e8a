# Writes every ```cc block of the guide (its Dear ImGui chapter), in order,
# into one source file with a main that runs ImGuiGuide() in an ImGui context
# without a window.
set(FENCE "cc")
set(MAIN "int main()\n{\n    return ImGuiGuide() ? 0 : 1;\n}")
include(${CMAKE_CURRENT_LIST_DIR}/GuideSnippets.cmake)
