/*
 * Draws a two-document editor with ImGui and scripts a demo session for it. Frame rebuilds the
 * whole interface each time: shortcuts first, then the menu bar, the document windows and the
 * history of the active document. While drawing, Remember stores widget rectangles under names
 * such as "doc0/Add", and Point turns those names into screen positions for the Player. Object
 * fields are edited through the document's UndoTools, with setters that look the object up by id.
 */
#include "SceneEditor.h"

#include <imgui_stdlib.h>

#include <qelundo/imgui/Outcome.h>

#include <string>

namespace scene {

namespace {

Object MakeObject(const char* inName, float inX, float inY, float inSize,
    std::array<float, 3> inColour, bool inRound)
{
    Object object;
    object.name = inName;
    object.position = { inX, inY };
    object.size = inSize;
    object.colour = inColour;
    object.round = inRound;
    return object;
}

// Applies an edited value to the object `id` of a document and selects it,
// so that the properties panel shows the widget that the focus goes back to.
template <class T>
auto Setter(Document& ioDocument, int inId, T Object::*inField)
{
    // The closure keeps the document and the id instead of the object's address, because it can
    // run after the vector has moved or dropped the object. If the id is no longer found, it does
    // nothing.
    return [document = &ioDocument, inId, inField](const T& inValue) {
        if (Object* object = document->Find(inId)) {
            object->*inField = inValue;
            document->Select(inId);
        }
    };
}

// Gives "doc0", "doc1" and so on, used both as the window's ImGui id and as the prefix of widget
// names, so the script's names depend on this format.
std::string DocumentId(std::size_t inIndex)
{
    return "doc" + std::to_string(inIndex);
}

} // namespace

Editor::Editor()
{
    auto first = std::make_unique<Document>("Level 1");
    first->AddInitially(MakeObject("Sun", 80, 60, 36, { 0.95f, 0.80f, 0.30f }, true));
    first->AddInitially(MakeObject("House", 200, 150, 70, { 0.75f, 0.35f, 0.25f }, false));
    first->AddInitially(MakeObject("Tree", 330, 140, 50, { 0.30f, 0.65f, 0.35f }, true));
    auto second = std::make_unique<Document>("Level 2");
    second->AddInitially(MakeObject("Lake", 150, 120, 90, { 0.25f, 0.50f, 0.85f }, true));
    second->AddInitially(MakeObject("Rock", 320, 150, 40, { 0.55f, 0.55f, 0.55f }, false));
    mDocuments.push_back(std::move(first));
    mDocuments.push_back(std::move(second));
    // Runs after the initial objects are in place, so both documents start out as saved. The
    // handler captures this editor's address and stores the failure text for the history window to
    // show.
    for (auto& document : mDocuments) {
        document->Tools().MarkSaved();
        document->Tools().SetFailureHandler([this](const qelundo::imgui::Outcome& inFailure) {
            mFailures.push_back(qelundo::imgui::DescribeFailure(inFailure.error));
        });
    }
}

void Editor::Activate(std::size_t inIndex)
{
    // Only noted here; DrawDocument applies it when it next draws that window, since ImGui takes a
    // focus request just before Begin.
    mFocusRequest = inIndex;
}

// inX and inY are fractions of the widget's rectangle: for a widget from x = 100 to x = 300, inX =
// 0.3 gives 160. A widget not drawn in the latest frame gives (-1, -1), a point outside the
// windows.
ImVec2 Editor::Point(const std::string& inWidget, float inX, float inY) const
{
    const auto found = mWidgets.find(inWidget);
    if (found == mWidgets.end())
        return ImVec2(-1, -1);
    const Rect& rect = found->second;
    return ImVec2(
        rect.min.x + (rect.max.x - rect.min.x) * inX, rect.min.y + (rect.max.y - rect.min.y) * inY);
}

// Must directly follow the widget's call, because ImGui reports the rectangle of the last item
// submitted.
void Editor::Remember(const std::string& inWidget)
{
    mWidgets[inWidget] = Rect { ImGui::GetItemRectMin(), ImGui::GetItemRectMax() };
}

void Editor::Frame()
{
    // Dropping the old rectangles keeps Point from returning the place of a widget that is no
    // longer drawn.
    mWidgets.clear();
    Active().Tools().HandleShortcuts();
    DrawMenuBar();
    for (std::size_t i = 0; i < mDocuments.size(); ++i)
        DrawDocument(i);
    DrawHistory();
}

void Editor::DrawMenuBar()
{
    // Unlike windows and child windows, the menu bar and menus need their End call only when Begin
    // returned true.
    if (!ImGui::BeginMainMenuBar())
        return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Save", "Ctrl+S"))
            Active().Tools().MarkSaved();
        if (ImGui::MenuItem("Quit"))
            mQuit = true;
        ImGui::EndMenu();
    }
    const bool editOpen = ImGui::BeginMenu("Edit");
    // Recorded whether the menu is open or closed, and before MenuItems submits items of its own.
    Remember("menu/Edit");
    if (editOpen) {
        Active().Tools().MenuItems();
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

void Editor::DrawDocument(std::size_t inIndex)
{
    Document& document = *mDocuments[inIndex];
    const std::string id = DocumentId(inIndex);
    // ImGui derives the window's id from "###" onwards, so "Level 1###doc0" and "Level 1 *###doc0"
    // are the same window, and it keeps its place and focus when the modified mark comes or goes.
    const std::string title
        = document.Title() + (document.Tools().IsModified() ? " *" : "") + "###" + id;
    // Stacks the windows: tops at 30 and 375, which with a height of 335 leaves a gap of 10. The
    // conditions below make this a starting layout that the user can change.
    const float top = 30.0f + static_cast<float>(inIndex) * 345.0f;
    ImGui::SetNextWindowPos(ImVec2(10, top), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(860, 335), ImGuiCond_FirstUseEver);
    if (mFocusRequest == inIndex) {
        ImGui::SetNextWindowFocus();
        // The largest size_t stands for no request, so focus is forced once and the user can then
        // move it freely.
        mFocusRequest = static_cast<std::size_t>(-1);
    }
    if (ImGui::Begin(title.c_str())) {
        // Child windows count too; otherwise a click in the object list or the properties would
        // not make this document the active one.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows))
            mActive = inIndex;
        ImGui::PushID(id.c_str());
        DrawObjectList(inIndex, document);
        ImGui::SameLine();
        ImGui::BeginChild("properties", ImVec2(290, 0), true);
        // Looked up after the list is drawn, because its buttons and rows can change the selection
        // and move the vector's elements.
        if (Object* object = document.Find(document.Selected()))
            DrawProperties(inIndex, document, *object);
        else
            ImGui::TextDisabled("No object selected");
        ImGui::EndChild();
        ImGui::SameLine();
        DrawScene(document);
        ImGui::PopID();
    }
    // End is needed even when Begin returned false, as for a collapsed window.
    ImGui::End();
}

void Editor::DrawObjectList(std::size_t inIndex, Document& ioDocument)
{
    const std::string id = DocumentId(inIndex);
    ImGui::BeginChild("objects", ImVec2(170, 0), true);
    if (ImGui::Button("Add")) {
        const auto count = static_cast<float>(ioDocument.Objects().size());
        // The id 0 is a placeholder that Document::Add replaces. With three objects present the
        // new one is "Object 4" at x = 180, so successive objects do not land on top of each
        // other.
        ioDocument.Add(Object { 0, "Object " + std::to_string(ioDocument.Objects().size() + 1),
            { 60.0f + 40.0f * count, 230.0f }, 30.0f, { 0.60f, 0.45f, 0.80f }, true });
    }
    Remember(id + "/Add");
    ImGui::SameLine();
    if (ImGui::Button("Remove"))
        ioDocument.RemoveSelected();
    Remember(id + "/Remove");
    ImGui::Separator();
    // Rows are named by position and not by id, so "list/0" is the first row whatever object it
    // holds. The buttons above have already changed the vector by now, and selecting a row leaves
    // it alone, so the loop's iterators stay valid.
    std::size_t row = 0;
    for (const Object& object : ioDocument.Objects()) {
        ImGui::PushID(object.id);
        if (ImGui::Selectable(object.name.c_str(), object.id == ioDocument.Selected()))
            ioDocument.Select(object.id);
        Remember(id + "/list/" + std::to_string(row++));
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void Editor::DrawProperties(std::size_t inIndex, Document& ioDocument, Object& ioObject)
{
    const std::string id = DocumentId(inIndex);
    qelundo::imgui::UndoTools& tools = ioDocument.Tools();
    const int objectId = ioObject.id;
    // Gives the widgets a different id for each object, so ImGui does not carry the state of an
    // active widget over to another selection.
    ImGui::PushID(objectId);
    // A negative width makes each widget end 70 pixels before the right edge, which leaves room
    // for its label.
    ImGui::PushItemWidth(-70);
    // Each property follows the same pattern: a step name, the current value, a function that
    // draws the widget and tells whether it changed the value, and a setter that can apply a value
    // later.
    tools.Edit(
        "Rename", ioObject.name,
        [](std::string& ioName) { return ImGui::InputText("Name", &ioName); },
        Setter(ioDocument, objectId, &Object::name));
    Remember(id + "/Name");
    tools.Edit(
        "Move", ioObject.position,
        [](std::array<float, 2>& ioPosition) {
            return ImGui::DragFloat2("Position", ioPosition.data(), 1.0f, 0.0f, 500.0f, "%.0f");
        },
        Setter(ioDocument, objectId, &Object::position));
    Remember(id + "/Position");
    tools.Edit(
        "Resize", ioObject.size,
        [](float& ioSize) { return ImGui::SliderFloat("Size", &ioSize, 10.0f, 120.0f, "%.0f"); },
        Setter(ioDocument, objectId, &Object::size));
    Remember(id + "/Size");
    tools.Edit(
        "Recolour", ioObject.colour,
        [](std::array<float, 3>& ioColour) { return ImGui::ColorEdit3("Colour", ioColour.data()); },
        Setter(ioDocument, objectId, &Object::colour));
    Remember(id + "/Colour");
    tools.Edit(
        "Change Shape", ioObject.round,
        [](bool& ioRound) { return ImGui::Checkbox("Round", &ioRound); },
        Setter(ioDocument, objectId, &Object::round));
    Remember(id + "/Round");
    ImGui::PopItemWidth();
    ImGui::PopID();
}

void Editor::DrawScene(Document& ioDocument)
{
    ImGui::BeginChild("scene", ImVec2(0, 0), true);
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // Draw lists work in screen coordinates, so object positions, which are relative to the
    // canvas, are shifted by this origin.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 end(
        origin.x + ImGui::GetContentRegionAvail().x, origin.y + ImGui::GetContentRegionAvail().y);
    drawList->AddRectFilled(origin, end, IM_COL32(250, 248, 240, 255));
    for (const Object& object : ioDocument.Objects()) {
        const ImVec2 centre(origin.x + object.position[0], origin.y + object.position[1]);
        // The position is the centre: the Sun, size 36 at (80, 60), covers 62 to 98 across and 42
        // to 78 down.
        const float half = object.size * 0.5f;
        const ImU32 colour = ImGui::ColorConvertFloat4ToU32(
            ImVec4(object.colour[0], object.colour[1], object.colour[2], 1.0f));
        const bool selected = object.id == ioDocument.Selected();
        const ImU32 outline = selected ? IM_COL32(20, 20, 20, 255) : IM_COL32(90, 90, 90, 160);
        if (object.round) {
            drawList->AddCircleFilled(centre, half, colour, 32);
            drawList->AddCircle(centre, half, outline, 32, selected ? 3.0f : 1.0f);
        } else {
            const ImVec2 min(centre.x - half, centre.y - half);
            const ImVec2 max(centre.x + half, centre.y + half);
            drawList->AddRectFilled(min, max, colour);
            drawList->AddRect(min, max, outline, 0.0f, 0, selected ? 3.0f : 1.0f);
        }
        drawList->AddText(ImVec2(centre.x - half, centre.y + half + 2), IM_COL32(40, 40, 40, 255),
            object.name.c_str());
    }
    ImGui::EndChild();
}

void Editor::DrawHistory()
{
    ImGui::SetNextWindowPos(ImVec2(880, 30), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(390, 680), ImGuiCond_FirstUseEver);
    // The fixed "###history" keeps this one window while its visible title changes with the active
    // document.
    const std::string title = "History: " + Active().Title() + "###history";
    if (ImGui::Begin(title.c_str())) {
        ImGui::TextDisabled("Click a step to go back to it");
        // Passed as a negative height, it makes the list stop two text lines above the bottom,
        // where the status goes.
        const float status = ImGui::GetTextLineHeightWithSpacing() * 2;
        Active().Tools().HistoryList("steps", ImVec2(0, -status));
        ImGui::Separator();
        if (mFailures.empty())
            ImGui::Text("%s", Active().Tools().IsModified() ? "Modified since saved" : "Saved");
        else
            ImGui::Text("Failed: %s", mFailures.back().c_str());
    }
    ImGui::End();
}

// Only queues input; nothing happens until the Player's frames are applied. The editor must
// outlive the script, since the queued closures hold its address.
void ScriptSession(Editor& ioEditor, Player& ioPlayer)
{
    Editor* editor = &ioEditor;
    // Returns a function and not a point, because the widget's rectangle is known only once the
    // widget has been drawn. The name is captured by value, as the closure runs after this
    // function has returned.
    const auto at = [editor](std::string inWidget, float inX = 0.5f, float inY = 0.5f) {
        return [editor, inWidget, inX, inY] { return editor->Point(inWidget, inX, inY); };
    };
    // Lets the windows be drawn first, so that the first click finds its target.
    ioPlayer.Wait(3);
    ioPlayer.Click(at("doc0/Add"));
    ioPlayer.Click(at("doc0/Name", 0.3f));
    ioPlayer.Type(" (cloud)");
    ioPlayer.Key(ImGuiKey_Enter);
    ioPlayer.Drag(at("doc0/Size", 0.2f), ImVec2(60, 0), 12);
    ioPlayer.Drag(at("doc0/Position", 0.15f), ImVec2(120, 0), 12);
    // Runs at its place in the script, so the steps before it count as saved and the recolouring
    // after it shows as modified.
    ioPlayer.Call([editor] { editor->Active().Tools().MarkSaved(); });
    ioPlayer.Drag(at("doc0/Colour", 0.08f), ImVec2(-90, 0), 10);
    ioPlayer.Click(at("doc0/list/0"));
    ioPlayer.Drag(at("doc0/Size", 0.3f), ImVec2(80, 0), 10);
    // Ctrl+Z, aimed at the resize of the first object just above.
    ioPlayer.Chord(ImGuiKey_Z);
    ioPlayer.Wait(2);
    // Queued as a call so that the switch happens during playback; the wait after it gives the
    // focus request frames to take effect before the next click.
    ioPlayer.Call([editor] { editor->Activate(1); });
    ioPlayer.Wait(2);
    ioPlayer.Click(at("doc1/Add"));
    ioPlayer.Call([editor] { editor->Activate(0); });
    ioPlayer.Wait(2);
    // Rows 0 to 2 are the initial objects, so row 3 is the one added at the start of the script.
    ioPlayer.Click(at("doc0/list/3"));
    // Nothing is clicked afterwards, so the session ends with the Edit menu open.
    ioPlayer.Click(at("menu/Edit"));
    ioPlayer.Wait(3);
}

} // namespace scene
