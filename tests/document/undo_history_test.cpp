// The undo history: snapshots of the whole document in the short-key form, the current index, redo
// states discarded by a new change, equal states not stored, the 1000-state limit, suspension, and
// restoring snapshots into scenes with a different number of objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/preview_test_helpers.h"
#include "engine/object_3d.h"
#include "foundation/ini_file.h"

using namespace preview_test;

namespace {

// The document as an undo state holds it.
std::string HistoryText(CStaticGLView& view) {
    CIniFile ini;
    view.WriteProject(ini, 0, std::string(), std::string());
    return ini.GetText();
}

// A host that counts the "state recorded" notifications the main window turns into button updates.
class CCountingHost : public CRecordingHost {
public:
    void UndoStateRecorded() override { ++recorded; }
    int recorded = 0;
};

// A fixture whose history starts as the main window leaves it after its set-up: one state, the
// current document.
class UndoHistory : public ::testing::Test {
protected:
    void SetUp() override {
        view().SetHost(&host);
        view().ResetUndoHistory();
        f.ResetRecords();
        host.recorded = 0;
    }
    void TearDown() override { view().SetHost(&f.host); }
    CStaticGLView& view() { return *f.view; }
    // A silent change of the shadow opacity: one recorded state unless the value is already held.
    void Opacity(float value) { view().SetShadowOpacity(value, 0); }

    CPreviewFixture f;
    CCountingHost host;
};

bool HasHistoryBox(CRecordingSink& sink, const std::string& text) {
    const auto boxes = sink.Boxes();
    return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
}

}  // namespace

TEST_F(UndoHistory, StepsWalkTheStatesAndReportWhetherAnotherStepIsPossible) {
    EXPECT_EQ(view().GetUndoStateCount(), 1);
    EXPECT_EQ(view().GetUndoIndex(), 0);
    EXPECT_EQ(view().CanStepUndo(1), 0) << "nothing to undo right after the set-up";
    EXPECT_EQ(view().CanStepUndo(0), 0);
    const std::string s0 = HistoryText(view());
    Opacity(0.1f);
    const std::string s1 = HistoryText(view());
    Opacity(0.2f);
    const std::string s2 = HistoryText(view());
    ASSERT_EQ(view().GetUndoStateCount(), 3);
    EXPECT_EQ(f.undoStates, 2) << "the observer sees each recorded state once";
    EXPECT_EQ(host.recorded, 2);

    struct {
        int undo;
        int result;
        int index;
        const std::string* text;
    } steps[] = {
        {1, 1, 1, &s1},  // undo from 2: another undo is possible
        {1, 0, 0, &s0},  // undo from 1 restores state 0 and reports no further undo
        {1, 0, 0, &s0},  // no step possible: nothing happens
        {0, 1, 1, &s1},  // redo
        {0, 0, 2, &s2},  // redo to the last state
        {0, 0, 2, &s2},  // redo at the last state does nothing
    };
    for (const auto& s : steps) {
        EXPECT_EQ(view().StepUndo(s.undo), s.result) << s.undo << " to " << s.index;
        EXPECT_EQ(view().GetUndoIndex(), s.index);
        EXPECT_EQ(HistoryText(view()), *s.text) << "at index " << s.index;
    }
    EXPECT_FLOAT_EQ(view().GetScene().GetShadowOpacity(), 0.2f);
    EXPECT_EQ(view().GetUndoStateCount(), 3) << "restoring records nothing";
    EXPECT_EQ(f.undoStates, 2);
}

TEST_F(UndoHistory, ChangeAfterUndoDiscardsRedoUnlessItLeadsBackToTheUndoneState) {
    Opacity(0.1f);
    Opacity(0.2f);
    ASSERT_EQ(view().StepUndo(1), 1);
    ASSERT_EQ(view().GetUndoIndex(), 1);

    // A drag that ends where it started: the one state it records equals the current one.
    view().SuspendUndo(1, 0);
    Opacity(0.35f);
    Opacity(0.1f);
    view().SuspendUndo(0, 1);
    EXPECT_EQ(view().GetUndoStateCount(), 3);
    EXPECT_EQ(view().GetUndoIndex(), 1);
    EXPECT_EQ(view().CanStepUndo(0), 1) << "redo must survive a change to the same content";

    // A real change: the redo state goes.
    view().SetShadowBlur(1.0f, 0);
    EXPECT_EQ(view().GetUndoStateCount(), 3);
    EXPECT_EQ(view().GetUndoIndex(), 2);
    EXPECT_EQ(view().CanStepUndo(0), 0);
    view().StepUndo(1);
    EXPECT_FLOAT_EQ(view().GetScene().GetShadowOpacity(), 0.1f) << "the discarded 0.2 state is not reachable";
    EXPECT_NE(view().GetScene().GetShadowBlur(), 1.0f);
}

TEST_F(UndoHistory, EqualStatesAreNotStoredOrAnnounced) {
    view().PushUndoState();
    view().PushUndoState();
    Opacity(0.6f + 1e-9f);  // the value the scene holds: the setter does nothing
    EXPECT_EQ(view().GetUndoStateCount(), 1);
    EXPECT_EQ(f.undoStates, 0);
    EXPECT_EQ(host.recorded, 0);
    // Only the state at the current index is compared: after an undo, the content of the newer state
    // is a new state again.
    Opacity(0.1f);
    const std::string changed = HistoryText(view());
    view().StepUndo(1);
    Opacity(0.1f);
    EXPECT_EQ(view().GetUndoStateCount(), 2);
    EXPECT_EQ(view().GetUndoIndex(), 1);
    EXPECT_EQ(HistoryText(view()), changed);
}

TEST_F(UndoHistory, AtMostOneThousandStatesTheOldestGoesFirst) {
    // The reset state and 1001 changes make 1002 states: the reset state and change 1 go.
    std::string oldest;
    for (int i = 1; i <= 1001; ++i) {
        view().SetObjectPosition(0, i * 0.01, -1, 0);
        if (i == 2) oldest = HistoryText(view());
    }
    const std::string last = HistoryText(view());
    EXPECT_EQ(view().GetUndoStateCount(), 1000);
    EXPECT_EQ(view().GetUndoIndex(), 999) << "the index stays on the newest state";
    EXPECT_EQ(view().CanStepUndo(1), 1);
    EXPECT_EQ(view().CanStepUndo(0), 0);
    EXPECT_EQ(f.undoStates, 1001);
    ASSERT_EQ(view().RestoreUndoState(0), 1);
    EXPECT_EQ(HistoryText(view()), oldest);
    EXPECT_EQ(view().CanStepUndo(1), 0);
    ASSERT_EQ(view().RestoreUndoState(999), 1);
    EXPECT_EQ(HistoryText(view()), last);
}

TEST_F(UndoHistory, SuspensionRecordsOneStateAtTheLastResume) {
    EXPECT_EQ(view().SuspendUndo(1, 1), 1);
    EXPECT_EQ(view().SuspendUndo(1, 0), 2);
    Opacity(0.1f);
    view().SetShadowBlur(1.0f, 0);
    EXPECT_EQ(view().SuspendUndo(0, 1), 1);
    EXPECT_EQ(view().GetUndoStateCount(), 1);
    EXPECT_EQ(view().SuspendUndo(0, 1), 0);
    EXPECT_EQ(view().GetUndoStateCount(), 2);
    EXPECT_EQ(f.undoStates, 1);
    view().StepUndo(1);
    EXPECT_FLOAT_EQ(view().GetScene().GetShadowOpacity(), 0.6f) << "one undo step takes back both changes";

    // A reset while suspended forgets the history at once: no step leads back to a document from
    // before it, redo neither; the state recorded at the resume is the first.
    view().SuspendUndo(1, 0);
    view().ResetUndoHistory();
    EXPECT_EQ(view().GetUndoStateCount(), 0);
    EXPECT_EQ(view().GetUndoIndex(), -1);
    EXPECT_EQ(view().CanStepUndo(1), 0);
    EXPECT_EQ(view().CanStepUndo(0), 0);
    EXPECT_EQ(view().StepUndo(0), 0);
    view().SuspendUndo(0, 1);
    EXPECT_EQ(view().GetUndoStateCount(), 1);
    EXPECT_EQ(view().GetUndoIndex(), 0);
    const std::string now = HistoryText(view());
    Opacity(0.3f);
    EXPECT_EQ(view().StepUndo(1), 0);
    EXPECT_EQ(HistoryText(view()), now) << "the one state is the document at the resume";
}

TEST_F(UndoHistory, RestoringAcrossObjectCountsGivesTheSameDocument) {
    // Three boxes, each with its own place and colour.
    for (int i = 1; i < 3; ++i) view().AddObject(CPreviewFixture::kBoxType, 1, 0);
    for (int i = 0; i < 3; ++i) {
        view().SetObjectPosition(0, 0.3 * i, i, 0);
        view().SetObjectColor(0xFF102030u + 0x00200000u * static_cast<unsigned>(i), i, 0);
    }
    const int three = view().GetUndoIndex();
    const std::string s3 = HistoryText(view());
    std::vector<C3DObject*> kept;
    for (int i = 0; i < 3; ++i) kept.push_back(view().GetObject(i));
    for (int i = 3; i < 5; ++i) {
        view().AddObject(CPreviewFixture::kBoxType, 1, 0);
        view().SetObjectPosition(2, -0.4 * i, i, 0);
        view().SetObjectScaleY(1.5f, i, 0);
    }
    view().SetObjectColor(0xFFAA0000u, 1, 0);
    const int five = view().GetUndoIndex();
    const std::string s5 = HistoryText(view());
    ASSERT_EQ(view().GetScene().GetObjectCount(), 5);
    const int states = view().GetUndoStateCount();

    ASSERT_EQ(view().RestoreUndoState(three), 1);
    EXPECT_EQ(view().GetScene().GetObjectCount(), 3);
    EXPECT_EQ(HistoryText(view()), s3) << "5 into 3";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view().GetObject(i), kept[static_cast<std::size_t>(i)]) << "object " << i << " rebuilt";

    ASSERT_EQ(view().RestoreUndoState(five), 1);
    EXPECT_EQ(view().GetScene().GetObjectCount(), 5);
    EXPECT_EQ(HistoryText(view()), s5) << "3 into 5";
    EXPECT_EQ(view().GetUndoStateCount(), states) << "restoring records nothing";
    EXPECT_EQ(view().GetUndoSuspendCount(), 0);
}

TEST_F(UndoHistory, RestoreRefusesAnIndexOutsideTheHistory) {
    Opacity(0.1f);
    const std::string before = HistoryText(view());
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(view().RestoreUndoState(index), 0) << index;
        EXPECT_EQ(view().GetUndoIndex(), 1) << index;
        EXPECT_EQ(HistoryText(view()), before) << index;
    }
    EXPECT_EQ(view().GetUndoSuspendCount(), 0);
}

TEST_F(UndoHistory, RestoreWaitsForAWorkerThatDoesNotStopInTime) {
    Opacity(0.1f);
    g_Gate.stubborn = true;
    view().StartRender(1, 1, GateCallback, 1);
    ASSERT_TRUE(WaitFor([] { return g_Gate.entered.load(); }));
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        released = true;
        g_Gate.open = true;
    });
    EXPECT_EQ(view().StepUndo(1), 0);
    const bool wasReleased = released.load();
    releaser.join();
    EXPECT_TRUE(HasHistoryBox(f.sink, "Error (undo): rendering not stopped!"));
    EXPECT_TRUE(wasReleased) << "the document was restored while the worker still ran";
    EXPECT_FLOAT_EQ(view().GetScene().GetShadowOpacity(), 0.6f);
    f.FinishWorker();
}
