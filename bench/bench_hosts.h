// What the benchmarks put around the core when they run it in-process: a message sink that stays quiet
// (boxes take their default answer) and a preview host in batch mode.
#pragma once

#include <string>

#include "document/preview_host.h"
#include "platform/message_sink.h"

class QuietSink : public IMessageSink {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return DefaultAnswer(style); }
    void Log(const std::string&) override {}
};

class BatchHost : public IPreviewHost {
public:
    bool IsBatchMode() override { return true; }
};
