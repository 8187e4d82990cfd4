#include "output/process_log.h"

CProcessLog* g_ProcessDialog = nullptr;

void CProcessLog::AppendBlock(const std::string& lines) {
    std::string text = GetLogText();
    if (!text.empty()) text += "\r\n\r\n";
    SetLogText(text + lines);
}
