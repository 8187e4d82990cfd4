// The undo history of the preview control: every recorded change keeps the whole document, written in
// the short-key project form, as one INI text; undo and redo read such a text back through the project
// reader, whose setters change only what differs.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "document/static_gl_view.h"
#include "engine/object_3d.h"
#include "foundation/ini_file.h"

namespace {

// The oldest state goes once this many are held.
constexpr std::size_t kMaxUndoStates = 1000;

}  // namespace

void CStaticGLView::PushUndoState() {
    if (m_undoSuspend != 0) return;

    CIniFile ini;
    WriteProject(ini, 0, std::string(), std::string());
    const std::string text = ini.GetText();

    // Only the state that equals the current document is compared: a change that leads back to it (a
    // slider released where it started, a setter given the value it has) costs no memory.
    if (m_undoIndex >= 0 && m_undoIndex < GetUndoStateCount()) {
        const std::vector<char>& current = m_undoStates[static_cast<std::size_t>(m_undoIndex)];
        if (current.size() == text.size() && std::equal(current.begin(), current.end(), text.begin())) return;
    }
    // A new change after undo steps: the states that redo would have reached are gone.
    if (m_undoIndex < GetUndoStateCount() - 1) {
        m_undoStates.resize(static_cast<std::size_t>(m_undoIndex + 1));
        m_undoSerials.resize(m_undoStates.size());
    }

    m_undoStates.emplace_back(text.begin(), text.end());
    std::vector<int> serials;
    for (const C3DObject* o : m_scene.GetObjects()) serials.push_back(o ? o->m_serial : 0);
    m_undoSerials.push_back(std::move(serials));
    if (m_undoStates.size() > kMaxUndoStates) {
        m_undoStates.erase(m_undoStates.begin());  // the index keeps its value and names the newest state
        m_undoSerials.erase(m_undoSerials.begin());
    } else
        ++m_undoIndex;

    if (m_undoRecorder) m_undoRecorder();
    GetHost().UndoStateRecorded();
}

int CStaticGLView::SuspendUndo(int suspend, int recordWhenResumed) {
    if (suspend)
        ++m_undoSuspend;
    else
        --m_undoSuspend;
    if (m_undoSuspend == 0 && recordWhenResumed) PushUndoState();
    return m_undoSuspend;
}

int CStaticGLView::CanStepUndo(int undo) const {
    if (undo) return m_undoIndex > 0 ? 1 : 0;
    return m_undoIndex < GetUndoStateCount() - 1 ? 1 : 0;
}

int CStaticGLView::StepUndo(int undo) {
    if (!CanStepUndo(undo)) return 0;
    RestoreUndoState(undo ? m_undoIndex - 1 : m_undoIndex + 1);
    return CanStepUndo(undo);
}

int CStaticGLView::RestoreUndoState(int index) {
    if (index < 0 || index >= GetUndoStateCount()) return 0;
    // Shows the box when the worker does not stop in time, then waits for it: the scene must not be
    // rebuilt under a render.
    StopForChange("Error (undo): rendering not stopped!");

    ++m_undoSuspend;
    m_undoIndex = index;
    const std::vector<char>& state = m_undoStates[static_cast<std::size_t>(index)];
    CIniFile ini;
    ini.Parse(state.data(), state.size(), false, false);
    ReadProject(ini, 0, std::string(), 0, 1, std::string());
    if (static_cast<std::size_t>(index) < m_undoSerials.size()) {
        const std::vector<int>& serials = m_undoSerials[static_cast<std::size_t>(index)];
        const std::vector<C3DObject*>& objects = m_scene.GetObjects();
        for (std::size_t i = 0; i < objects.size() && i < serials.size(); ++i)
            if (objects[i]) objects[i]->m_serial = serials[i];
    }
    RequestRender(m_shadowStale);
    --m_undoSuspend;
    return 1;
}

void CStaticGLView::ResetUndoHistory() {
    // The states before the reset go at once, also while recording is held off (the document is then
    // recorded when it resumes): neither undo nor redo may reach a document from before the reset.
    m_undoStates.clear();
    m_undoSerials.clear();
    m_undoIndex = -1;
    PushUndoState();
}
