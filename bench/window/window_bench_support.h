// What the window benchmarks share: a message sink that prints boxes instead of showing them, and a
// preview host for the headless peer runs.
#pragma once

#include <cstdio>
#include <string>

#include "document/preview_host.h"
#include "platform/message_sink.h"

class QuietSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string&, unsigned style) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
};

class BatchHost : public IPreviewHost {
public:
    bool IsBatchMode() override { return true; }
};
