// A stand-in "xdg-open" first on PATH, for window tests that open addresses or files: it appends its
// argument to a log instead of starting a browser.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_folder.h"
#include "ui_support/ui_support.h"

class CBrowserStandIn {
public:
    CBrowserStandIn() {
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const std::string script = m_folder / "xdg-open";
        CScratchFolder::Write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Log() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (m_folder.Path() + ":" + m_oldPath).c_str(), 1);
    }
    ~CBrowserStandIn() { setenv("PATH", m_oldPath.c_str(), 1); }
    std::string Log() const { return m_folder / "opened.log"; }
    // The addresses opened so far (waits up to `waitMs` for the stand-in's process to write them).
    std::string Opened(int waitMs = 30000) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!std::filesystem::exists(Log()) && std::chrono::steady_clock::now() < until) PumpEvents(20);
        PumpEvents(50);
        std::ifstream in(Log());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    CScratchFolder m_folder;
    std::string m_oldPath;
};
