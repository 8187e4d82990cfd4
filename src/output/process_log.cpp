#include "output/process_log.h"

CProcessLog* g_ProcessDialog = nullptr;

void CProcessLog::AppendBlock(const std::string& lines) {
    const std::string added = m_text.empty() ? lines : "\r\n\r\n" + lines;
    m_text += added;
    OnAppended(added);
}
