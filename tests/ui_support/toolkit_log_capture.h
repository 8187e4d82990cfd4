// What the window toolkit complains of while a test runs: GTK's criticals and warnings, whether they go
// through the log handlers or straight to the standard error.
#pragma once

#include <glib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Whether a line of the standard error is one of the toolkit's complaints.
bool IsToolkitNoise(const std::string& line);
// Lines one a line, for a test's failure message.
std::string JoinLines(const std::vector<std::string>& lines);

// Collects what the toolkit logs at the critical and warning levels while it lives: what goes through
// the log handlers, and what it writes to the standard error past them (GTK's own warnings, such as a
// widget allocated less than its frame, are structured log messages that no handler sees).
class CToolkitLogCapture {
public:
    CToolkitLogCapture();
    ~CToolkitLogCapture();
    CToolkitLogCapture(const CToolkitLogCapture&) = delete;
    CToolkitLogCapture& operator=(const CToolkitLogCapture&) = delete;

    // What was logged so far; the standard error is the test's own again from here on, with what it
    // held written through.
    const std::vector<std::string>& Lines();
    std::string Joined() { return JoinLines(Lines()); }

    std::vector<std::string> lines;

private:
    static void Handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self);
    void Restore();

    std::vector<std::pair<std::string, guint>> m_handlers;
    std::FILE* m_file = nullptr;
    int m_savedError = -1;
};
