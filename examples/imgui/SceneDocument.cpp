/*
 * Keeps a scene's objects and turns adding and removing them into undoable actions. Add and
 * RemoveSelected each post a pair of closures built on Insert and Erase, so undoing one does what
 * the other does. The closures capture the document's address, which stays valid because the
 * deleted copy operations also rule out moves.
 */
#include "SceneDocument.h"

#include <qelundo/FunctionAction.h>

#include <algorithm>
#include <utility>

namespace scene {

Document::Document(std::string inTitle)
    : mTitle(std::move(inTitle))
    , mTools(qelundo::imgui::HistoryPtr(new qelundo::imgui::History(100)))
{ }

Object* Document::Find(int inId)
{
    const auto found = std::find_if(mObjects.begin(), mObjects.end(),
        [inId](const Object& inObject) { return inObject.id == inId; });
    return found == mObjects.end() ? nullptr : &*found;
}

void Document::AddInitially(Object inObject)
{
    inObject.id = mNextId++;
    mObjects.push_back(std::move(inObject));
}

void Document::Insert(std::size_t inIndex, const Object& inObject)
{
    // Clamped so that an index beyond the end appends.
    mObjects.insert(
        mObjects.begin() + static_cast<std::ptrdiff_t>(std::min(inIndex, mObjects.size())),
        inObject);
    mSelected = inObject.id;
}

void Document::Erase(int inId)
{
    mObjects.erase(std::remove_if(mObjects.begin(), mObjects.end(),
                       [inId](const Object& inObject) { return inObject.id == inId; }),
        mObjects.end());
    // 0 means no selection, since ids are handed out from 1.
    if (mSelected == inId)
        mSelected = 0;
}

// The steps find their object by id: the vector moves its elements when it
// grows, so no step holds a pointer or a reference into it.
qelundo::imgui::Outcome Document::Add(Object inObject)
{
    // The id is fixed outside the action, so a redo brings the object back under the same id and
    // later steps still find it.
    inObject.id = mNextId++;
    const std::size_t index = mObjects.size();
    return mTools.Post(qelundo::MakeAction(
        "Add Object", [this, index, inObject] { Insert(index, inObject); },
        [this, id = inObject.id] { Erase(id); }));
}

qelundo::imgui::Outcome Document::RemoveSelected()
{
    const auto found = std::find_if(mObjects.begin(), mObjects.end(),
        [this](const Object& inObject) { return inObject.id == mSelected; });
    if (found == mObjects.end())
        return qelundo::imgui::Outcome();
    // A full copy, because the element is gone by the time an undo needs it, and the index puts it
    // back in its old place in the list.
    const Object removed = *found;
    const auto index = static_cast<std::size_t>(found - mObjects.begin());
    return mTools.Post(qelundo::MakeAction(
        "Remove Object", [this, id = removed.id] { Erase(id); },
        [this, index, removed] { Insert(index, removed); }));
}

} // namespace scene
