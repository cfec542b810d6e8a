// A scene of the ImGui editor: named, coloured objects on a plane, with the
// undo history and the ImGui tools of the document.
#pragma once

#include <qelundo/imgui/UndoTools.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace scene {

struct Object {
    int id = 0;
    std::string name;
    std::array<float, 2> position { 0.0f, 0.0f };
    float size = 40.0f;
    std::array<float, 3> colour { 0.8f, 0.5f, 0.3f };
    bool round = true;
};

class Document {
public:
    explicit Document(std::string inTitle);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& Title() const { return mTitle; }
    const std::vector<Object>& Objects() const { return mObjects; }
    Object* Find(int inId);
    int Selected() const { return mSelected; }
    void Select(int inId) { mSelected = inId; }

    // The document's state before any step (no undo step).
    void AddInitially(Object inObject);
    // "Add Object": appends a copy of `inObject` with a new id and selects it.
    qelundo::imgui::Outcome Add(Object inObject);
    // "Remove Object": removes the selected object.
    qelundo::imgui::Outcome RemoveSelected();

    qelundo::imgui::UndoTools& Tools() { return mTools; }

private:
    void Insert(std::size_t inIndex, const Object& inObject);
    void Erase(int inId);

    std::string mTitle;
    std::vector<Object> mObjects;
    int mNextId = 1;
    int mSelected = 0;
    qelundo::imgui::UndoTools mTools;
};

} // namespace scene
