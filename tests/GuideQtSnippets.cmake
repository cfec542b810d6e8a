# Writes every ```c++ block of the guide (its Qt chapter), in order, into one
# source file with a main that runs QtGuide() on the offscreen platform.
set(FENCE "c\\+\\+")
set(MAIN "int main(int argc, char** argv)\n{\n    qputenv(\"QT_QPA_PLATFORM\", \"offscreen\");\n    QApplication application(argc, argv);\n    return QtGuide() ? 0 : 1;\n}")
include(${CMAKE_CURRENT_LIST_DIR}/GuideSnippets.cmake)
