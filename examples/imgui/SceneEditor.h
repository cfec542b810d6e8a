// The scene editor: two documents, each a list of objects with their
// properties and a view of the scene, the Edit menu and the history panel of
// the document in front. It draws with ImGui only: the program (main.cpp)
// brings the window and the renderer, the tests a bare ImGui context.
#pragma once

#include "Player.h"
#include "SceneDocument.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scene {

class Editor {
public:
    Editor();

    // Draws one frame's interface; between ImGui::NewFrame and ImGui::Render.
    void Frame();

    Document& Active() { return *mDocuments[mActive]; }
    Document& At(std::size_t inIndex) { return *mDocuments[inIndex]; }
    std::size_t ActiveIndex() const { return mActive; }
    // Brings document `inIndex` to the front (in the next frame).
    void Activate(std::size_t inIndex);
    bool QuitAsked() const { return mQuit; }
    const std::vector<std::string>& Failures() const { return mFailures; }

    // The rectangle of a widget drawn in the last frame, by its name
    // ("doc0/Size", "doc0/Add", "doc0/list/2", ...); empty when not drawn.
    ImVec2 Point(const std::string& inWidget, float inX = 0.5f, float inY = 0.5f) const;

private:
    void DrawMenuBar();
    void DrawDocument(std::size_t inIndex);
    void DrawObjectList(std::size_t inIndex, Document& ioDocument);
    void DrawProperties(std::size_t inIndex, Document& ioDocument, Object& ioObject);
    void DrawScene(Document& ioDocument);
    void DrawHistory();
    void Remember(const std::string& inWidget);

    std::vector<std::unique_ptr<Document>> mDocuments;
    std::size_t mActive = 0;
    std::size_t mFocusRequest = static_cast<std::size_t>(-1);
    bool mQuit = false;
    std::vector<std::string> mFailures;
    struct Rect {
        ImVec2 min;
        ImVec2 max;
    };
    std::map<std::string, Rect> mWidgets;
};

// A short session as a user would have it, played into `ioPlayer`: an
// object added, renamed, resized, moved; the scene saved; recoloured,
// another one resized and that undone; an object added to the second scene;
// the Edit menu opened.
void ScriptSession(Editor& ioEditor, Player& ioPlayer);

} // namespace scene
