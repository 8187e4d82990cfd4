/*
 * Holds the process-wide log and message pump pointers, and appends blocks to a log, calling
 * OnAppended only once m_text already contains the new piece.
 */
#include "output/process_log.h"

CProcessLog* g_ProcessDialog = nullptr;

namespace {
WindowMessagePump g_WindowMessagePump = nullptr;
}

void SetWindowMessagePump(WindowMessagePump pump) { g_WindowMessagePump = pump; }

WindowMessagePump GetWindowMessagePump() { return g_WindowMessagePump; }

void PumpWindowMessages(int maxMessages) {
    if (g_WindowMessagePump) g_WindowMessagePump(maxMessages);
}

void CProcessLog::AppendBlock(const std::string& lines) {
    const std::string added = m_text.empty() ? lines : "\r\n\r\n" + lines;
    m_text += added;
    OnAppended(added);
}
