/*
 * Writes numbered event lines to a log file and parses such lines back into events. Writing passes
 * through Line, which also keeps a short in-memory tail for fault reports. Reading drops the lines
 * that ParseMonkeyLine refuses, so comments may stand among the events.
 */
#include "monkey/monkey_log.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

bool ParseMonkeyLine(const std::string& line, SMonkeyEvent& event) {
    if (line.empty() || line[0] == '#') return false;
    const std::size_t first = line.find(' ');
    if (first == std::string::npos) return false;
    char* end = nullptr;
    event.number = std::strtol(line.c_str(), &end, 10);
    // The number must reach exactly to the first space: "12x move" stops at index 2, not 3, and is
    // refused.
    if (end != line.c_str() + first) return false;
    const std::size_t second = line.find(' ', first + 1);
    event.verb = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // For "12 text a  b" the spaces found are at 2 and 7, so the verb is "text" and the arguments
    // keep both inner spaces.
    event.args = second == std::string::npos ? std::string() : line.substr(second + 1);
    return !event.verb.empty();
}

std::vector<SMonkeyEvent> ReadMonkeyLog(const std::string& path) {
    std::vector<SMonkeyEvent> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        SMonkeyEvent event;
        if (ParseMonkeyLine(line, event)) events.push_back(std::move(event));
    }
    return events;
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

CMonkeyLog::~CMonkeyLog() {
    if (m_file) std::fclose(m_file);
}

bool CMonkeyLog::Open(const std::string& path) {
    m_path = path;
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void CMonkeyLog::Comment(const std::string& text) {
    Line("# " + text);
}

long CMonkeyLog::Write(const std::string& verb, const std::string& args) {
    ++m_count;
    // Without arguments no trailing space is written; the parser then finds no second space and
    // leaves args empty.
    Line(std::to_string(m_count) + " " + verb + (args.empty() ? "" : " " + args));
    return m_count;
}

void CMonkeyLog::Line(const std::string& text) {
    if (m_file) {
        std::fputs(text.c_str(), m_file);
        std::fputc('\n', m_file);
        // Flushed per line because a crash or _exit discards what stdio still buffers.
        std::fflush(m_file);
    }
    m_tail.push_back(text);
    // Bounds the tail to the newest 25 lines, comments included.
    if (m_tail.size() > 25) m_tail.pop_front();
}

void CMonkeyLog::DumpTail() const {
    const char* head = "monkey: the last events:\n";
    ssize_t ignored = write(2, head, std::char_traits<char>::length(head));
    for (const std::string& line : m_tail) {
        ignored = write(2, "  ", 2);
        ignored = write(2, line.data(), line.size());
        ignored = write(2, "\n", 1);
    }
    (void)ignored;
}
