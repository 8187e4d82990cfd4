/*
 * Gathers toolkit complaints by two routes into one list: log handlers append at once, while the
 * standard error is diverted to a temporary file whose matching lines are added when it is
 * restored. The first call for the lines, or else the destructor, ends the diversion; the handlers
 * stay until destruction.
 */
#include "ui_support/toolkit_log_capture.h"

#include <unistd.h>

#include <sstream>

bool IsToolkitNoise(const std::string& line) {
    return line.find("Gtk-CRITICAL") != std::string::npos || line.find("Gtk-WARNING") != std::string::npos;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

CToolkitLogCapture::CToolkitLogCapture() {
    for (const char* domain : {"Gtk", "Gdk"})
        m_handlers.emplace_back(
            domain,
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                              &CToolkitLogCapture::Handle, this));
    std::fflush(stderr);
    // Without a temporary file or a duplicate descriptor m_savedError is -1: nothing is diverted
    // and only the handlers collect.
    m_file = std::tmpfile();
    m_savedError = m_file ? dup(2) : -1;
    if (m_savedError >= 0) dup2(fileno(m_file), 2);
}

CToolkitLogCapture::~CToolkitLogCapture() {
    for (const auto& [domain, id] : m_handlers) g_log_remove_handler(domain.c_str(), id);
    Restore();
    if (m_file) std::fclose(m_file);
}

const std::vector<std::string>& CToolkitLogCapture::Lines() {
    Restore();
    return lines;
}

void CToolkitLogCapture::Handle(const gchar* domain, GLogLevelFlags level, const gchar* message,
                                gpointer self) {
    const std::string kind = (level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL **: " : "-WARNING **: ";
    static_cast<CToolkitLogCapture*>(self)->lines.push_back(std::string(domain ? domain : "") + kind +
                                                            (message ? message : ""));
}

void CToolkitLogCapture::Restore() {
    // A second call returns here, so the held text is written through and searched only once.
    if (m_savedError < 0) return;
    std::fflush(stderr);
    dup2(m_savedError, 2);
    close(m_savedError);
    m_savedError = -1;
    // Descriptor 2 shared this file's offset, which stands after the last write, so reading needs
    // the rewind.
    std::rewind(m_file);
    char buffer[4096];
    std::string text;
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) text.append(buffer, n);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (IsToolkitNoise(line)) lines.push_back(line);
}
