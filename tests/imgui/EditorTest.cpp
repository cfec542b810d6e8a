// The scene editor of examples/imgui, driven through its scripted session in
// a context without a window: the same widgets and input as the demo's
// screenshot, checked step by step.
#include "ImGuiDriver.h"
#include "SceneEditor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Plays a scripted session through the scene editor and compares the resulting histories, row by
// row, with the expected ones. Play loads the script into the player, then alternates between
// applying input and drawing a frame until the player is done. Rows turns a document's history
// into RowView values, which gmock can compare and print. The tests then read the objects as well,
// to see that the scene agrees with its history.
struct RowView {
    std::string name;
    bool done;
    bool current;
    bool saved;
    bool operator==(const RowView& inOther) const
    {
        return name == inOther.name && done == inOther.done && current == inOther.current
            && saved == inOther.saved;
    }
    // Names the flags in a failure message: { "Move", true, false, true } prints as "Move saved".
    friend std::ostream& operator<<(std::ostream& ioStream, const RowView& inRow)
    {
        return ioStream << inRow.name << (inRow.done ? "" : " undone")
                        << (inRow.current ? " current" : "") << (inRow.saved ? " saved" : "");
    }
};

// Row 0 is the opened state, so a history of six steps gives seven rows.
std::vector<RowView> Rows(qelundo::imgui::UndoTools& ioTools)
{
    std::vector<RowView> rows;
    for (std::uint64_t i = 0; i < ioTools.GetRowCount(); ++i) {
        const auto row = ioTools.GetRow(i);
        rows.push_back({ row.name, row.done, row.current, row.saved });
    }
    return rows;
}

class ImGuiEditorTest : public testing::Test {
protected:
    void Play()
    {
        scene::ScriptSession(editor, player);
        ui.SetDraw([this] { editor.Frame(); });
        while (!player.Done()) {
            // Input goes in before the frame because ImGui::NewFrame reads it from the IO
            // structure.
            player.Apply(ImGui::GetIO());
            ui.Frame();
        }
    }

    // Declared before the editor, so the ImGui context outlives it.
    ImGuiDriver ui;
    scene::Editor editor;
    scene::Player player;
};

TEST_F(ImGuiEditorTest, TheScriptedSessionMakesOneStepPerEdit)
{
    Play();
    EXPECT_THAT(editor.Failures(), IsEmpty());
    // Six steps with the last one undone: row 5 is current, while row 4 was saved.
    EXPECT_THAT(Rows(editor.At(0).Tools()),
        ElementsAre(RowView { "<empty>", true, false, false },
            RowView { "Add Object", true, false, false }, RowView { "Rename", true, false, false },
            RowView { "Resize", true, false, false }, RowView { "Move", true, false, true },
            RowView { "Recolour", true, true, false }, RowView { "Resize", false, false, false }));
    // Modified because the current row, 5, is not the saved one, 4.
    EXPECT_TRUE(editor.At(0).Tools().IsModified());
    // The second document has a history of its own, with its own current and saved rows.
    EXPECT_THAT(Rows(editor.At(1).Tools()),
        ElementsAre(
            RowView { "<empty>", true, false, true }, RowView { "Add Object", true, true, false }));

    const scene::Object* added = editor.At(0).Find(4);
    // Ends the test here if the object is missing, before the pointer is used.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, "Object 4 (cloud)");
    EXPECT_GT(added->size, 30.0f);
    EXPECT_EQ(editor.At(0).Find(1)->size, 36.0f); // the undone resize of the first object
    EXPECT_EQ(editor.ActiveIndex(), 0u);
}

TEST_F(ImGuiEditorTest, TheHistoryPanelTakesTheSceneBackAndForth)
{
    Play();
    scene::Document& document = editor.At(0);
    document.Tools().GotoRow(0);
    EXPECT_EQ(document.Objects().size(), 3u);
    EXPECT_EQ(document.Find(4), nullptr);
    // Row 6 is the last one, so this also redoes the Resize that the session left undone; the
    // first object therefore grows beyond 36 below.
    document.Tools().GotoRow(6);
    ASSERT_NE(document.Find(4), nullptr);
    EXPECT_EQ(document.Find(4)->name, "Object 4 (cloud)");
    EXPECT_GT(document.Find(1)->size, 36.0f);
    // RemoveSelected works on the selection, so the object has to be selected first.
    document.Select(document.Find(4)->id);
    EXPECT_TRUE(document.RemoveSelected().Asked());
    EXPECT_EQ(document.Find(4), nullptr);
    document.Tools().Undo();
    ASSERT_NE(document.Find(4), nullptr);
    // Index 3 is the fourth place, after the three objects the scene has at row 0.
    EXPECT_EQ(document.Objects()[3].id, 4); // back in its place
}

} // namespace
