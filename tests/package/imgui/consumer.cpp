// An ImGui program that uses the installed qelundo-imgui: a history, its
// tools, one frame with the panel, an undo.
#include <qelundo/imgui/qelundoimgui.h>

#include <qelundo/FunctionAction.h>

#include <imgui.h>

#include <cstdio>

// Posts one action to an ImGui history, draws the history panel in a single frame, undoes the
// action, and returns 1 if a label, a count or the final state is off.
int main()
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // No renderer backend runs here, so this call is what builds the font atlas that NewFrame()
    // expects.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    int count = 0;
    qelundo::imgui::UndoTools tools(qelundo::imgui::HistoryPtr(new qelundo::imgui::History));
    tools.Post(qelundo::MakeAction(
        "Increment", [&] { ++count; }, [&] { --count; }));
    ImGui::NewFrame();
    tools.HistoryWindow("History");
    ImGui::Render();
    // One step gives two rows: row 0 is the state before it, row 1 the step.
    const bool ok = count == 1 && tools.GetRowCount() == 2 && tools.GetRow(1).name == "Increment"
        && tools.GetUndoItem().label == "Undo Increment###qelundo-undo";
    tools.Undo();
    ImGui::DestroyContext();
    if (!ok || count != 0 || tools.IsModified()) {
        std::puts("qelundo-imgui consumer: wrong result");
        return 1;
    }
    std::puts("qelundo-imgui consumer: ok");
    return 0;
}
