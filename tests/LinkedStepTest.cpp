// Linked steps: one part per history, moved together from any of them or not
// at all, with every history notified and stale once a part is gone.
#include <qelundo/LinkedStep.h>
#include <qelundo/qelundo.h>

#include "support/ExpectThrow.h"
#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using Obstacle = LinkedStep::Obstacle;

// A document is a string of tokens; an edit appends its token and takes it
// back off the end, and records a fault when the token is not at the end
// (the histories moved it out of order).
struct Document {
    std::string text;
    std::vector<std::string> faults;
};

class Edit : public Action {
public:
    Edit(Document& ioDoc, Recorder& ioRecorder, std::string inToken)
        : Action(true, false, UTF8ToUTF16(inToken))
        , mDoc(ioDoc)
        , mRecorder(ioRecorder)
        , mToken(std::move(inToken))
    { }

    bool viable = true;
    bool declineUndo = false;
    bool failUndo = false;
    std::function<void()> whenAskedViable;

protected:
    bool DoStillViable() const override
    {
        if (whenAskedViable)
            whenAskedViable();
        return viable && !(mDone && declineUndo);
    }
    void RedoSelf() override
    {
        mRecorder.Record("do(" + mToken + ")");
        mDoc.text += mToken;
    }
    void UndoSelf() override
    {
        mRecorder.Record("undo(" + mToken + ")");
        if (failUndo)
            throw InjectedFailure("undo(" + mToken + ") fails");
        const std::size_t size = mToken.size();
        if (mDoc.text.size() < size
            || mDoc.text.compare(mDoc.text.size() - size, size, mToken) != 0)
            mDoc.faults.push_back("undo(" + mToken + ") not at the end of \"" + mDoc.text + "\"");
        else
            mDoc.text.resize(mDoc.text.size() - size);
    }

private:
    Document& mDoc;
    Recorder& mRecorder;
    std::string mToken;
};

// A history that records its overridables, and its observer, into a log of
// its own named after it.
class NamedHistory : public MultiUndoer {
public:
    NamedHistory(std::string inName, Recorder& ioRecorder, std::int32_t inMaxLevels)
        : MultiUndoer(inMaxLevels)
        , mName(std::move(inName))
        , mRecorder(ioRecorder)
    { }
    std::function<void()> onItemsChanged;

protected:
    void OnJustBeforePost(ActionPtr inAction) override
    {
        mRecorder.Record(mName + ":OnJustBeforePost(" + NameOf(inAction) + ")");
    }
    void OnItemsChanged() override
    {
        mRecorder.Record(mName + ":OnItemsChanged");
        if (onItemsChanged)
            onItemsChanged();
    }

private:
    std::string mName;
    Recorder& mRecorder;
};

class NamedHooks : public MultiUndoerHooks {
public:
    NamedHooks(std::string inName, Recorder& ioRecorder)
        : mName(std::move(inName))
        , mRecorder(ioRecorder)
    { }
    std::function<void()> beforePost;
    std::function<void()> beforeUndo;
    std::function<void()> afterUndo;
    std::function<void()> afterRedo;

    void BeforePost(ActionPtr inAction) override
    {
        Record("BeforePost", inAction);
        if (beforePost)
            beforePost();
    }
    void AfterPost(ActionPtr inAction) override { Record("AfterPost", inAction); }
    void BeforeUndo(ActionPtr inAction) override
    {
        Record("BeforeUndo", inAction);
        if (beforeUndo)
            beforeUndo();
    }
    void AfterUndo(ActionPtr inAction) override
    {
        Record("AfterUndo", inAction);
        if (afterUndo)
            afterUndo();
    }
    void BeforeRedo(ActionPtr inAction) override { Record("BeforeRedo", inAction); }
    void AfterRedo(ActionPtr inAction) override
    {
        Record("AfterRedo", inAction);
        if (afterRedo)
            afterRedo();
    }

private:
    void Record(const char* inWhat, const ActionPtr& inAction)
    {
        mRecorder.Record(mName + ":" + inWhat + "(" + NameOf(inAction) + ")");
    }
    std::string mName;
    Recorder& mRecorder;
};

// Three documents, each with its history and observer, and a linked step
// "m" whose parts are m0, m1, m2 (unnamed, so each row shows its own
// document's change).
struct World {
    static constexpr std::size_t kCount = 3;

    World()
    {
        for (std::size_t i = 0; i < kCount; ++i) {
            histories[i] = std::make_unique<NamedHistory>("h" + std::to_string(i), recorder, 10);
            hooks[i] = std::make_unique<NamedHooks>("h" + std::to_string(i), recorder);
            histories[i]->SetHooks(hooks[i].get());
        }
    }

    Edit* NewEdit(std::size_t inDoc, const std::string& inToken)
    {
        return new Edit(docs[inDoc], recorder, inToken);
    }
    void PostLocal(std::size_t inDoc, const std::string& inToken)
    {
        histories[inDoc]->PostAction(NewEdit(inDoc, inToken));
    }
    // Posts the linked step m0 m1 m2 over every history.
    void PostLinked(const std::string& inName = std::string())
    {
        std::vector<LinkedStep::Entry> entries;
        for (std::size_t i = 0; i < kCount; ++i) {
            edits[i] = NewEdit(i, "m" + std::to_string(i));
            entries.push_back({ *histories[i], edits[i] });
        }
        step = LinkedStep::Post(entries, UTF8ToUTF16(inName));
        recorder.Take();
    }
    std::string State() const
    {
        std::string text;
        for (std::size_t i = 0; i < kCount; ++i)
            text += Describe(*histories[i]) + " | doc " + docs[i].text + "\n";
        return text;
    }
    void ExpectNoFault() const
    {
        for (const Document& doc : docs)
            EXPECT_THAT(doc.faults, ::testing::IsEmpty());
    }
    bool CanUndo(std::size_t inHistory) const
    {
        const ActionPtr next = histories[inHistory]->CouldUndoAction();
        return next && next->CanUndo();
    }
    bool CanRedo(std::size_t inHistory) const
    {
        const ActionPtr next = histories[inHistory]->CouldRedoAction();
        return next && next->CanRedo();
    }

    Recorder recorder;
    std::array<Document, kCount> docs;
    std::array<std::unique_ptr<NamedHooks>, kCount> hooks;
    std::array<std::unique_ptr<NamedHistory>, kCount> histories;
    std::array<Edit*, kCount> edits {};
    boost::intrusive_ptr<LinkedStep> step;
};

class LinkedStepTest : public ::testing::Test, protected World { };

TEST_F(LinkedStepTest, PostDoesThePartsInOrderAndNumbersThemInEachHistory)
{
    PostLocal(1, "a");
    PostLocal(2, "b");
    PostLocal(2, "c");
    histories[2]->Undo(); // dropped by the post, as any post drops undone steps
    recorder.Take();
    const std::int32_t saved0 = histories[0]->GetCurSerialNumber();

    std::vector<LinkedStep::Entry> entries;
    for (std::size_t i = 0; i < kCount; ++i)
        entries.push_back({ *histories[i], NewEdit(i, "m" + std::to_string(i)) });
    step = LinkedStep::Post(entries, UTF8ToUTF16("Move"));

    ASSERT_TRUE(step);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("do(m0)", "do(m1)", "do(m2)", "h0:OnJustBeforePost(Move)",
            "h0:BeforePost(Move)", "h0:BeforeRedo(Move)", "h0:AfterRedo(Move)",
            "h0:AfterPost(Move)", "h0:OnItemsChanged", "h1:OnJustBeforePost(Move)",
            "h1:BeforePost(Move)", "h1:BeforeRedo(Move)", "h1:AfterRedo(Move)",
            "h1:AfterPost(Move)", "h1:OnItemsChanged", "h2:OnJustBeforePost(Move)",
            "h2:BeforePost(Move)", "h2:BeforeRedo(Move)", "h2:AfterRedo(Move)",
            "h2:AfterPost(Move)", "h2:OnItemsChanged"));
    EXPECT_EQ(State(),
        "Move[1] | base 0 | doc m0\n"
        "a[1] Move[2] | base 0 | doc am1\n"
        "b[1] Move[3] | base 0 | doc bm2\n");
    for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(LinkedStep::Of(histories[i]->CouldUndoAction().get()), step);
        EXPECT_EQ(step->GetHistory(i), histories[i].get());
    }
    EXPECT_EQ(LinkedStep::Of(nullptr), nullptr);
    EXPECT_EQ(step->GetHistory(kCount), nullptr);
    EXPECT_EQ(step->GetPart(kCount), nullptr);
    EXPECT_TRUE(step->IsDone());
    EXPECT_FALSE(step->IsStale());
    // Redoing a step that is done does nothing, from a part or the step.
    step->GetPart(0)->Redo();
    step->Redo();
    EXPECT_THAT(recorder.TakeSteps(), ::testing::IsEmpty());
    EXPECT_TRUE(step->IsDone());

    // Each document's saved mark stays true on its own.
    histories[1]->Undo();
    EXPECT_EQ(histories[0]->GetCurSerialNumber(), saved0);
    EXPECT_EQ(histories[1]->GetCurSerialNumber(), 1);
    EXPECT_EQ(histories[2]->GetCurSerialNumber(), 1);
    ExpectNoFault();
}

TEST_F(LinkedStepTest, UnnamedPartsShowTheirOwnChange)
{
    PostLinked();
    EXPECT_EQ(NameOf(histories[0]->CouldUndoAction()), "m0");
    EXPECT_EQ(UTF16ToUTF8(histories[2]->CouldUndoAction()->GetUndoDescription()), "&Undo m2");
}

// Every way of undoing from every participant moves all parts, last
// participant first, and every way of redoing moves them first to last.
TEST_F(LinkedStepTest, UndoAndRedoFromAnyParticipantMoveEveryPart)
{
    using Way = std::function<void(World&, std::size_t, bool)>;
    const std::vector<std::pair<const char*, Way>> ways {
        { "Undo/Redo",
            [](World& t, std::size_t h, bool undo) {
                undo ? t.histories[h]->Undo() : t.histories[h]->Redo();
            } },
        { "GotoLevel",
            [](World& t, std::size_t h, bool undo) {
                const auto level = static_cast<std::int32_t>(t.histories[h]->GetLevel());
                t.histories[h]->GotoLevel(undo ? level + 2 : 0); // over a local step too
            } },
        { "the part itself",
            [](World& t, std::size_t h, bool undo) {
                Action& part = *t.step->GetPart(h);
                undo ? part.Undo() : part.Redo();
            } },
        { "the step",
            [](World& t, std::size_t, bool undo) { undo ? t.step->Undo() : t.step->Redo(); } },
    };
    for (const auto& [name, way] : ways) {
        for (std::size_t from = 0; from < kCount; ++from) {
            SCOPED_TRACE(std::string(name) + " from h" + std::to_string(from));
            World t;
            for (std::size_t i = 0; i < kCount; ++i)
                t.PostLocal(i, "x" + std::to_string(i));
            t.PostLinked();
            const bool jump = std::string(name) == "GotoLevel";

            way(t, from, true);
            std::vector<std::string> undos;
            for (const std::string& event : t.recorder.TakeSteps())
                if (event.rfind("undo(", 0) == 0)
                    undos.push_back(event);
            if (jump) {
                ASSERT_FALSE(undos.empty());
                EXPECT_EQ(undos.back(), "undo(x" + std::to_string(from) + ")");
                undos.pop_back();
            }
            EXPECT_THAT(undos, ElementsAre("undo(m2)", "undo(m1)", "undo(m0)"));
            EXPECT_FALSE(t.step->IsDone());
            for (std::size_t i = 0; i < kCount; ++i) {
                EXPECT_FALSE(t.step->GetPart(i)->IsDone());
                EXPECT_EQ(t.docs[i].text, jump && i == from ? "" : "x" + std::to_string(i));
            }

            // A jump undid a local step in its history too: redo from there.
            way(t, jump ? from : (from + 1) % kCount, false);
            std::vector<std::string> dos;
            for (const std::string& event : t.recorder.TakeSteps())
                if (event.rfind("do(", 0) == 0)
                    dos.push_back(event);
            if (jump) {
                ASSERT_FALSE(dos.empty());
                EXPECT_EQ(dos.front(), "do(x" + std::to_string(from) + ")");
                dos.erase(dos.begin());
            }
            EXPECT_TRUE(t.step->IsDone());
            EXPECT_THAT(dos, ElementsAre("do(m0)", "do(m1)", "do(m2)"));
            t.ExpectNoFault();
        }
    }
}

// Each participant runs its own notifications, restorer and overridables for
// its part, inside the operation of the history that the user worked in.
TEST_F(LinkedStepTest, EveryParticipantNotifiesWhenTheStepMovesFromAnother)
{
    std::vector<LinkedStep::Entry> entries;
    for (std::size_t i = 0; i < kCount; ++i) {
        Edit* edit = NewEdit(i, "m" + std::to_string(i));
        edit->SetBeforeRestorer(new TestRestorer(recorder, "before" + std::to_string(i)));
        entries.push_back({ *histories[i], edit });
    }
    // Asked while the step is posted: the part can be undone once posted.
    histories[0]->onItemsChanged
        = [this] { recorder.Record(CanUndo(0) ? "h0 can undo" : "h0 cannot"); };
    step = LinkedStep::Post(entries);
    EXPECT_THAT(recorder.TakeSteps(), ::testing::Contains("h0 can undo"));
    histories[0]->onItemsChanged = nullptr;

    // Asked from h2's notifications while h1 undoes: before h2's part has
    // moved, it can be undone; after, the answer is for the state after the
    // move.
    hooks[2]->beforeUndo = [this] { recorder.Record(CanUndo(2) ? "h2 can undo" : "h2 cannot"); };
    histories[2]->onItemsChanged
        = [this] { recorder.Record(CanRedo(2) ? "h2 can redo" : "h2 cannot"); };
    histories[1]->Undo();
    hooks[2]->beforeUndo = nullptr;
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("h1:OnJustBeforePost(-)", "h1:BeforeUndo(m1)", //
            "h2:OnJustBeforePost(-)", "h2:BeforeUndo(m2)", "h2 can undo", "undo(m2)",
            "h2:AfterUndo(m2)", "Restore(before2)", "h2:OnItemsChanged", "h2 can redo", //
            "undo(m1)", //
            "h0:OnJustBeforePost(-)", "h0:BeforeUndo(m0)", "undo(m0)", "h0:AfterUndo(m0)",
            "Restore(before0)", "h0:OnItemsChanged", //
            "h1:AfterUndo(m1)", "Restore(before1)", "h1:OnItemsChanged"));

    histories[2]->onItemsChanged
        = [this] { recorder.Record(CanUndo(2) ? "h2 can undo" : "h2 cannot"); };
    histories[0]->Redo();
    EXPECT_THAT(recorder.TakeSteps(), ::testing::Contains("h2 can undo"));
    EXPECT_TRUE(CanUndo(0) && CanUndo(1) && CanUndo(2));
    EXPECT_FALSE(CanRedo(0) || CanRedo(1) || CanRedo(2));
}

TEST_F(LinkedStepTest, DeclinesWhileAnotherParticipantHasMovedOnAndSaysWhich)
{
    PostLocal(0, "o1");
    PostLocal(0, "o2");
    PostLinked();
    PostLocal(1, "later");
    const std::string before = State();

    histories[0]->Undo();
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(CanUndo(0));
    EXPECT_TRUE(CanUndo(1));
    ASSERT_TRUE(step->WhyNotUndo());
    EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kMovedOn);
    EXPECT_EQ(step->WhyNotUndo()->participant, 1U);
    EXPECT_FALSE(step->IsStale());

    // Being blocked is not being stale: trims in h0 keep the part, also
    // while it is h0's next step.
    histories[0]->SetMaxLevels(3);
    EXPECT_EQ(Describe(*histories[0]), "o2[2] m0[3] | base 1");
    PostLocal(0, "p");
    histories[0]->Undo();
    EXPECT_EQ(Describe(*histories[0]), "m0[3] p'[4] | base 2");

    histories[1]->Undo(); // "later"
    EXPECT_FALSE(step->WhyNotUndo());
    EXPECT_TRUE(CanUndo(0));
    histories[0]->Undo();
    EXPECT_FALSE(step->IsDone());

    // A post after the undo drops h2's part: the step can never be redone.
    PostLocal(2, "q");
    EXPECT_TRUE(step->IsStale());
    EXPECT_FALSE(CanRedo(0));
}

TEST_F(LinkedStepTest, RedoDeclinesWhileAnotherParticipantIsFurtherBack)
{
    PostLocal(2, "old");
    PostLinked();
    histories[0]->Undo();
    histories[2]->Undo(); // "old"
    const std::string before = State();

    histories[1]->Redo();
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(CanRedo(0));
    EXPECT_FALSE(CanRedo(1));
    ASSERT_TRUE(step->WhyNotRedo());
    EXPECT_EQ(step->WhyNotRedo()->obstacle, Obstacle::kMovedOn);
    EXPECT_EQ(step->WhyNotRedo()->participant, 2U);
    EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kWrongState);

    histories[2]->Redo();
    EXPECT_TRUE(CanRedo(1));
    histories[1]->Redo();
    EXPECT_TRUE(step->IsDone());
    ExpectNoFault();
}

// A failure anywhere in the move moves the moved parts back: every
// history's list, flags, numbers and document are as before, and the
// exception reaches the host.
TEST_F(LinkedStepTest, AFailureWhileMovingRollsEveryParticipantBack)
{
    struct Case {
        const char* point;
        bool undo;
    };
    const std::vector<Case> cases {
        { "undo(m0)", true },
        { "undo(m1)", true },
        { "undo(m2)", true },
        { "h2:AfterUndo(m2)", true },
        { "h0:OnItemsChanged", true },
        { "Restore(before0)", true },
        { "do(m0)", false },
        { "do(m2)", false },
        { "h2:AfterRedo(m2)", false },
        { "h0:BeforeRedo(m0)", false },
    };
    for (const Case& c : cases) {
        for (std::size_t from = 0; from < kCount; ++from) {
            SCOPED_TRACE(std::string(c.point) + " from h" + std::to_string(from));
            World t;
            for (std::size_t i = 0; i < kCount; ++i)
                t.PostLocal(i, "x" + std::to_string(i));
            std::vector<LinkedStep::Entry> entries;
            for (std::size_t i = 0; i < kCount; ++i) {
                Edit* edit = t.NewEdit(i, "m" + std::to_string(i));
                edit->SetBeforeRestorer(new TestRestorer(t.recorder, "before" + std::to_string(i)));
                entries.push_back({ *t.histories[i], edit });
            }
            t.step = LinkedStep::Post(entries);
            if (!c.undo)
                t.histories[0]->Undo();
            const std::string before = t.State();
            t.recorder.Take();
            t.recorder.ThrowAt(c.point);

            const auto move
                = [&] { c.undo ? t.histories[from]->Undo() : t.histories[from]->Redo(); };
            const bool threw = [&] {
                try {
                    move();
                } catch (const InjectedFailure& failure) {
                    EXPECT_EQ(std::string(failure.what()), c.point);
                    return true;
                }
                return false;
            }();
            // A failure in the initiating history's own call-outs after the
            // step moved is that history's, as for any action.
            const bool initiatorsOwn
                = std::string(c.point).rfind("h" + std::to_string(from) + ":", 0) == 0
                || (c.point == std::string("Restore(before0)") && from == 0);
            if (initiatorsOwn)
                continue;
            EXPECT_TRUE(threw);
            EXPECT_EQ(t.State(), before);
            EXPECT_FALSE(t.step->IsStale());
            t.ExpectNoFault();
        }
    }
}

TEST_F(LinkedStepTest, APartThatDeclinesWhileMovingRollsTheOthersBack)
{
    PostLinked();
    const std::string before = State();
    // h2 is undone first; its observer then makes h1's change decline.
    hooks[2]->afterUndo = [this] { edits[1]->declineUndo = true; };
    histories[0]->Undo();
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(step->IsDone());
    ASSERT_TRUE(step->WhyNotUndo());
    EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kNotViable);
    EXPECT_EQ(step->WhyNotUndo()->participant, 1U);
    ExpectNoFault();
}

// Another history's action that is not viable blocks the step, but a trim
// keeps the part: that history drops its own part, which makes the step
// stale.
TEST_F(LinkedStepTest, AnotherHistorysStaleActionBlocksTheStepButNoTrimHere)
{
    PostLinked();
    edits[1]->viable = false;
    EXPECT_FALSE(CanUndo(0));
    EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kNotViable);
    EXPECT_EQ(step->WhyNotUndo()->participant, 1U);
    PostLocal(0, "p");
    EXPECT_EQ(histories[0]->size(), 2U);
    EXPECT_FALSE(step->IsStale());
    PostLocal(1, "q"); // drops the stale part and every older step
    EXPECT_EQ(histories[1]->size(), 1U);
    EXPECT_TRUE(step->IsStale());
}

TEST_F(LinkedStepTest, AnActionAlreadyDoneIsPostedAsItIs)
{
    Edit* done = NewEdit(1, "d");
    done->Redo();
    recorder.Take();
    step = LinkedStep::Post({ { *histories[0], NewEdit(0, "m") }, { *histories[1], done } });
    const auto steps = recorder.TakeSteps();
    EXPECT_THAT(steps, ::testing::Contains("do(m)"));
    EXPECT_THAT(steps, ::testing::Not(::testing::Contains("do(d)")));
    EXPECT_EQ(docs[1].text, "d");
    // A failure after it does not undo it either: it was not done by the post.
    Edit* other = NewEdit(1, "e");
    other->Redo();
    recorder.ThrowAt("do(f)");
    EXPECT_THROW_MSG(
        LinkedStep::Post({ { *histories[1], other }, { *histories[2], NewEdit(2, "f") } }),
        InjectedFailure, "do(f)");
    EXPECT_EQ(docs[1].text, "de");
}

// A roll-back that fails in its turn is final: the step is stale, the first
// failure reaches the host, and a post that fails and cannot undo what it
// did leaves that done.
TEST_F(LinkedStepTest, ARollBackThatFailsLeavesTheStepStale)
{
    PostLinked();
    // h2 is undone first; then its change stops being redoable, and h1's undo fails.
    hooks[2]->afterUndo = [this] {
        edits[2]->viable = false;
        recorder.ThrowAt("undo(m1)");
    };
    EXPECT_THROW_MSG(histories[0]->Undo(), InjectedFailure, "undo(m1)");
    hooks[2]->afterUndo = nullptr;
    EXPECT_TRUE(step->IsStale());
    EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kBroken);
    EXPECT_EQ(step->WhyNotUndo()->participant, 2U);

    Edit* first = NewEdit(0, "a");
    first->failUndo = true;
    recorder.ThrowAt("do(b)");
    EXPECT_THROW_MSG(
        LinkedStep::Post({ { *histories[0], first }, { *histories[1], NewEdit(1, "b") } }),
        InjectedFailure, "do(b)");
    EXPECT_EQ(docs[0].text, "m0a");
}

// Code that the move calls undoes another step of a participating history:
// the roll-back then moves the part back alone, without that history.
TEST_F(LinkedStepTest, ARollBackMovesAPartAloneWhenItsHistoryWouldPickAnother)
{
    PostLocal(2, "x");
    PostLinked();
    histories[2]->SetHooks(nullptr);
    PostLocal(2, "y"); // h2: x m2 y
    histories[2]->Undo();
    histories[2]->SetHooks(hooks[2].get());
    // y is undone, so h2's next undo is m2.
    hooks[2]->afterUndo = [this] {
        hooks[2]->afterUndo = nullptr;
        histories[2]->Undo(); // against the rules: x, so Redo() would pick x
        recorder.ThrowAt("undo(m1)");
    };
    EXPECT_THROW_MSG(histories[0]->Undo(), InjectedFailure, "undo(m1)");
    EXPECT_TRUE(step->GetPart(2)->IsDone());
    EXPECT_TRUE(step->GetPart(1)->IsDone());
    EXPECT_FALSE(step->IsStale());
    ExpectNoFault();
}

TEST_F(LinkedStepTest, CallsIntoTheMovingStepFromItsCallOutsDecline)
{
    PostLinked();
    hooks[2]->afterUndo = [this] {
        histories[0]->Undo();
        step->Undo();
        step->GetPart(1)->Undo();
        EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kBusy);
    };
    histories[1]->Undo();
    hooks[2]->afterUndo = nullptr;
    EXPECT_FALSE(step->IsDone());
    for (std::size_t i = 0; i < kCount; ++i)
        EXPECT_FALSE(step->GetPart(i)->IsDone());
    EXPECT_EQ(docs[0].text + docs[1].text + docs[2].text, "");

    // The same while it is redone from h1: h2 is redone last.
    hooks[2]->afterRedo = [this] {
        histories[1]->Redo(); // h1's part is not marked done until the end
        histories[0]->Undo();
        step->Redo();
        step->GetPart(0)->Undo();
        step->GetPart(1)->Redo();
        EXPECT_EQ(step->WhyNotRedo()->obstacle, Obstacle::kBusy);
    };
    histories[1]->Redo();
    hooks[2]->afterRedo = nullptr;
    EXPECT_TRUE(step->IsDone());
    EXPECT_EQ(docs[0].text + docs[1].text + docs[2].text, "m0m1m2");
    ExpectNoFault();
}

TEST_F(LinkedStepTest, AFailedPostChangesNoHistory)
{
    PostLocal(0, "a");
    PostLocal(1, "b");
    histories[1]->Undo(); // a post would drop it
    const std::string before = State();
    recorder.ThrowAt("do(m2)");
    std::vector<LinkedStep::Entry> entries;
    for (std::size_t i = 0; i < kCount; ++i)
        entries.push_back({ *histories[i], NewEdit(i, "m" + std::to_string(i)) });
    EXPECT_THROW_MSG(LinkedStep::Post(entries), InjectedFailure, "do(m2)");
    EXPECT_EQ(State(), before);
    ExpectNoFault();

    // An action that declines to be done: nothing is posted either.
    entries[0].action = NewEdit(0, "n0");
    entries[1].action = NewEdit(1, "n1");
    Edit* declining = NewEdit(2, "n2");
    entries[2].action = declining;
    declining->Redo();
    declining->Undo();
    declining->viable = false;
    recorder.Take();
    EXPECT_FALSE(LinkedStep::Post(entries));
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("do(n0)", "do(n1)", "undo(n1)", "undo(n0)"));
    EXPECT_EQ(State(), before);
}

TEST_F(LinkedStepTest, BadEntriesAreRefusedBeforeAnythingHappens)
{
    const ActionPtr a = NewEdit(0, "a");
    const ActionPtr b = NewEdit(1, "b");
    PostLinked();
    const ActionPtr part = histories[0]->CouldUndoAction();
    const ActionPtr notUndoable(new ClearUndoStackAction);
    using Entries = std::vector<LinkedStep::Entry>;
    const std::vector<std::pair<const char*, Entries>> cases {
        { "no entry", {} },
        { "an empty action", { { *histories[0], a }, { *histories[1], ActionPtr() } } },
        { "the same history twice", { { *histories[0], a }, { *histories[0], b } } },
        { "the same action twice", { { *histories[0], a }, { *histories[1], a } } },
        { "an action that cannot be undone", { { *histories[0], notUndoable } } },
        { "a part of another step", { { *histories[1], part } } },
    };
    const std::string before = State();
    const auto oldHandler = qelcore::debug::SetContractDialogHandler(
        [](const char*, const char*, long) { return false; });
    for (const auto& [name, entries] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(LinkedStep::Post(entries), qelcore::config::Error);
        EXPECT_EQ(State(), before);
        EXPECT_FALSE(a->IsDone() || b->IsDone());
    }
    qelcore::debug::SetContractDialogHandler(oldHandler);
}

TEST_F(LinkedStepTest, AHistoryThatFailsToRecordItsPartLeavesTheStepStale)
{
    recorder.ThrowAt("h1:BeforePost(m1)");
    std::vector<LinkedStep::Entry> entries;
    for (std::size_t i = 0; i < kCount; ++i)
        entries.push_back({ *histories[i], NewEdit(i, "m" + std::to_string(i)) });
    EXPECT_THROW_MSG(LinkedStep::Post(entries), InjectedFailure, "h1:BeforePost(m1)");
    EXPECT_EQ(histories[0]->size(), 1U);
    EXPECT_EQ(histories[1]->size(), 0U);
    EXPECT_EQ(histories[2]->size(), 1U); // still posted after h1 failed
    const boost::intrusive_ptr<LinkedStep> failed
        = LinkedStep::Of(histories[0]->CouldUndoAction().get());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->IsStale());
    EXPECT_EQ(failed->WhyNotUndo()->obstacle, Obstacle::kBroken);
    EXPECT_EQ(failed->WhyNotUndo()->participant, 1U);
    histories[0]->Undo();
    EXPECT_TRUE(failed->GetPart(0)->IsDone());
    EXPECT_FALSE(CanUndo(2));

    // Two histories fail: the first failure reaches the host, and only the
    // history between them lists its part.
    recorder.ThrowAt("h0:BeforePost(n0)");
    hooks[2]->beforePost = [] { throw std::runtime_error("h2 fails too"); };
    EXPECT_THROW_MSG(
        LinkedStep::Post({ { *histories[0], NewEdit(0, "n0") }, { *histories[1], NewEdit(1, "n1") },
            { *histories[2], NewEdit(2, "n2") } }),
        InjectedFailure, "h0:BeforePost(n0)");
    hooks[2]->beforePost = nullptr;
    EXPECT_EQ(histories[0]->size(), 1U);
    EXPECT_EQ(histories[2]->size(), 1U);
    const boost::intrusive_ptr<LinkedStep> twice
        = LinkedStep::Of(histories[1]->CouldUndoAction().get());
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->WhyNotUndo()->obstacle, Obstacle::kBroken);
    EXPECT_EQ(twice->WhyNotUndo()->participant, 0U);
    ExpectNoFault();
}

// However a participant loses its part, the others become stale: they never
// move again, and the next post in their history trims them with every
// older step, as any stale action.
TEST_F(LinkedStepTest, APartLeavingItsHistoryMakesTheOthersStale)
{
    using Loss = std::function<void(World&)>;
    const std::vector<std::pair<const char*, Loss>> losses {
        { "trimmed by the level limit",
            [](World& t) {
                for (int i = 0; i < 10; ++i)
                    t.PostLocal(1, "t");
            } },
        { "cleared", [](World& t) { t.histories[1]->PostAction(new ClearUndoStackAction); } },
        { "dropped by a post after its undo",
            [](World& t) {
                t.histories[1]->Undo();
                t.PostLocal(1, "u");
            } },
        { "undone for good", [](World& t) { t.histories[1]->UndoPermanently(); } },
        { "its history destroyed", [](World& t) { t.histories[1].reset(); } },
        { "cleared while someone holds the part",
            [](World& t) {
                static ActionPtr held;
                held = t.histories[1]->CouldUndoAction();
                t.histories[1]->PostAction(new ClearUndoStackAction);
                held->StillViable(); // asked of a part that its history no longer lists
                held->Undo(); // declines: the step finds the part gone
                EXPECT_TRUE(held->IsDone());
                held.reset();
            } },
        { "undone, then cleared while someone holds the part",
            [](World& t) {
                static ActionPtr held;
                t.histories[1]->Undo();
                held = t.histories[1]->CouldRedoAction();
                t.histories[1]->PostAction(new ClearUndoStackAction);
                held->StillViable();
                held->Redo(); // declines: the step finds the part gone
                EXPECT_FALSE(held->IsDone());
                held.reset();
            } },
    };
    for (const auto& [name, loss] : losses) {
        SCOPED_TRACE(name);
        World t;
        t.PostLocal(0, "older");
        t.PostLinked();
        loss(t);

        EXPECT_TRUE(t.step->IsStale());
        EXPECT_EQ(t.step->WhyNotUndo()->obstacle, Obstacle::kRemoved);
        EXPECT_EQ(t.step->WhyNotUndo()->participant, 1U);
        EXPECT_EQ(t.step->GetPart(1), nullptr);
        EXPECT_FALSE(t.step->IsDone()) << "a part is gone";
        for (std::size_t i : { 0U, 2U })
            EXPECT_FALSE(t.step->GetPart(i)->CanUndo() || t.step->GetPart(i)->CanRedo());
        const bool done = t.step->GetPart(0)->IsDone();
        const std::string docsBefore = t.docs[0].text + "|" + t.docs[2].text;
        for (std::size_t i : { 0U, 2U })
            done ? t.histories[i]->Undo() : t.histories[i]->Redo();
        EXPECT_EQ(t.docs[0].text + "|" + t.docs[2].text, docsBefore);
        EXPECT_EQ(t.step->GetPart(0)->IsDone(), done);
        EXPECT_EQ(t.step->GetPart(2)->IsDone(), done);

        // A done stale part goes with every older step; an undone one as
        // any undone step.
        t.PostLocal(0, "new");
        EXPECT_EQ(Describe(*t.histories[0]), done ? "new[3] | base 2" : "older[1] new[3] | base 0");
        t.ExpectNoFault();
    }
}

// A viability question whose call-out clears another participant's history
// (against the rules) finds that part gone: the answer is no, the step is
// stale and nothing moves.
TEST_F(LinkedStepTest, AViabilityCallOutThatDropsAnotherPartMakesTheStepStale)
{
    PostLinked();
    edits[0]->whenAskedViable = [this] {
        edits[0]->whenAskedViable = nullptr;
        histories[2]->PostAction(new ClearUndoStackAction);
    };
    EXPECT_FALSE(CanUndo(0));
    EXPECT_EQ(step->GetPart(2), nullptr);
    EXPECT_TRUE(step->IsStale());
    EXPECT_EQ(step->WhyNotUndo()->obstacle, Obstacle::kRemoved);
    EXPECT_EQ(step->WhyNotUndo()->participant, 2U);
    histories[0]->Undo();
    histories[1]->Undo();
    EXPECT_EQ(docs[0].text + docs[1].text + docs[2].text, "m0m1m2");
    ExpectNoFault();
}

TEST_F(LinkedStepTest, ADroppedManagedHistoryDuringTheMoveIsHarmless)
{
    Recorder local;
    Document doc0;
    Document doc1;
    boost::intrusive_ptr<MultiUndoer> first(new MultiUndoer(10));
    boost::intrusive_ptr<MultiUndoer> second(new MultiUndoer(10));
    NamedHooks dropper("h1", local);
    dropper.afterUndo = [&second] { second.reset(); };
    second->SetHooks(&dropper);
    LinkedStep::Post(
        { { *first, new Edit(doc0, local, "a") }, { *second, new Edit(doc1, local, "b") } });
    first->Undo();
    EXPECT_EQ(doc0.text + doc1.text, "");
    EXPECT_FALSE(second);
    EXPECT_EQ(first->size(), 1U);
    const boost::intrusive_ptr<LinkedStep> stale = LinkedStep::Of(first->CouldRedoAction().get());
    EXPECT_TRUE(stale->IsStale());
}

} // namespace
} // namespace qelundo::test
