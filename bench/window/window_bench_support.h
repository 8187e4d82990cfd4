// What the window benchmarks share: a message sink that prints boxes instead of showing them, a
// preview host for the headless peer runs, and the start of a benchmark program of the build tree.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/preview_host.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "platform/message_sink.h"
#include "platform/registry.h"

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

// The build tree's data folders (unless LUMIVEX_DATA names others), boxes printed, and a scratch
// settings store that goes with the object. The program lives in <build>/bench/.
class BenchEnvironment {
public:
    explicit BenchEnvironment(const std::string& name)
        : m_build(std::filesystem::path(GetProgramPath()).parent_path().parent_path().string() + "/") {
        SetMessageSink(&m_sink);
        InitDataFolders(m_build);
        if (const char* env = std::getenv("LUMIVEX_DATA"); !env || !*env) g_DataFolder = m_build + "Data_lvx/";
        std::string folder = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(folder.data())) {
            m_settings = folder;
            SetRegistryFolder(m_settings);
        }
    }
    ~BenchEnvironment() {
        if (!m_settings.empty()) std::filesystem::remove_all(m_settings);
        SetMessageSink(nullptr);
    }
    BenchEnvironment(const BenchEnvironment&) = delete;
    BenchEnvironment& operator=(const BenchEnvironment&) = delete;

    bool Ready() const { return !m_settings.empty(); }
    // Boxes printed again, after the window toolkit has put in its own sink.
    void QuietBoxes() { SetMessageSink(&m_sink); }

private:
    QuietSink m_sink;
    std::string m_build;
    std::string m_settings;
};
