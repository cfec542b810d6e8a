# Writes every ```cxx block of the guide (its wxWidgets chapter), in order,
# into one source file with a main that starts wxWidgets (on the display the
# test gives it) and runs WxGuide().
set(FENCE "cxx")
set(MAIN "#include <wx/app.h>\n#include <wx/init.h>\n\nclass GuideApp : public wxApp {\npublic:\n    bool OnInit() override { return true; }\n};\nwxIMPLEMENT_APP_NO_MAIN(GuideApp);\n\nbool WxGuide()\n{\n    return HistoryAndMenu() && HistoryList() && SeveralDocuments() && German();\n}\n\nint main(int argc, char** argv)\n{\n    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())\n        return 1;\n    const bool ok = WxGuide();\n    wxTheApp->OnExit();\n    wxEntryCleanup();\n    return ok ? 0 : 1;\n}")
include(${CMAKE_CURRENT_LIST_DIR}/GuideSnippets.cmake)
