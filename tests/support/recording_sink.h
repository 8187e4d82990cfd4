// Message sinks for tests. CRecordingSink keeps the text of every box (from any thread) and answers with
// the box's default button, as a headless run does; CQuietSink answers the same way and keeps only the
// box texts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_sink.h"

class CRecordingSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string&, unsigned style) override {
        std::lock_guard lock(mutex);
        boxes.push_back(text);
        return DefaultAnswer(style);
    }
    void Log(const std::string& line) override {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> Boxes() {
        std::lock_guard lock(mutex);
        return boxes;
    }
    std::mutex mutex;
    std::vector<std::string> boxes;
    std::vector<std::string> lines;
};

// The one CQuietSink of every test program: the window tests' main-window fixture uses it too, and two
// classes of one name in one program are one class to the linker (whose inline members it picks from
// either), so it must not be defined anywhere else.
class CQuietSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string&, unsigned style) override {
        std::lock_guard lock(mutex);
        boxes.push_back(text);
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
    std::mutex mutex;
    std::vector<std::string> boxes;
};
