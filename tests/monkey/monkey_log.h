// The monkey's event log: one line per event sent or dialog answered, written and flushed before the
// event goes out, so that the log of a run that crashed ends with the event that crashed it. A log read
// back drives a replay.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// One line of the log: "<number> <verb> <arguments>".
struct SMonkeyEvent {
    long number = 0;
    std::string verb;
    std::string args;  // the rest of the line (a typed text keeps its spaces)
};

// Splits a log line; false for comments ("#") and empty or malformed lines.
bool ParseMonkeyLine(const std::string& line, SMonkeyEvent& event);
// The events of a log file, in order; empty when it cannot be read.
std::vector<SMonkeyEvent> ReadMonkeyLog(const std::string& path);
// The arguments of an event as whitespace-separated words.
std::vector<std::string> SplitWords(const std::string& text);

class CMonkeyLog {
public:
    ~CMonkeyLog();
    bool Open(const std::string& path);
    const std::string& Path() const { return m_path; }
    // Writes a comment line ("# ...").
    void Comment(const std::string& text);
    // Writes the event with the next number and returns the number.
    long Write(const std::string& verb, const std::string& args);
    long Count() const { return m_count; }
    // The last lines written (for a fault report).
    const std::deque<std::string>& Tail() const { return m_tail; }
    // Writes the tail to standard error (safe from a signal handler as far as the writes go).
    void DumpTail() const;

private:
    void Line(const std::string& text);

    std::FILE* m_file = nullptr;
    std::string m_path;
    long m_count = 0;
    std::deque<std::string> m_tail;
};
