// A small document for the toolkit layers' tests: a string that actions
// append letters to. Each action checks its own precondition, so an undo in
// the wrong order fails at the fault, and can be told to fail or to stop
// being viable.
#pragma once

#include <qelundo/qelundo.h>

#include <stdexcept>
#include <string>

namespace qelundo::test {

/// What an Append action does when it is asked to redo or undo.
struct Faults {
    bool failRedo = false;
    bool failUndo = false;
    bool viable = true;
    bool failViable = false; // the viability test throws
};

/// Appends one letter to the document; undo takes it off again.
class Append : public Action {
public:
    Append(std::string& ioDocument, char inLetter, const Faults* inFaults = nullptr,
        bool inUndoable = true)
        : Action(inUndoable, false, qelcore::utility::UTF8ToUTF16(std::string("Type ") + inLetter))
        , mDocument(ioDocument)
        , mLetter(inLetter)
        , mFaults(inFaults)
    { }

protected:
    bool DoStillViable() const override
    {
        if (mFaults && mFaults->failViable)
            throw std::runtime_error("viability test failed");
        return !mFaults || mFaults->viable;
    }
    void RedoSelf() override
    {
        if (mFaults && mFaults->failRedo)
            throw std::runtime_error("redo failed");
        mDocument += mLetter;
    }
    void UndoSelf() override
    {
        if (mFaults && mFaults->failUndo)
            throw std::runtime_error("undo failed");
        if (mDocument.empty() || mDocument.back() != mLetter)
            throw std::logic_error("undone out of order");
        mDocument.pop_back();
    }

private:
    std::string& mDocument;
    char mLetter;
    const Faults* mFaults;
};

} // namespace qelundo::test
