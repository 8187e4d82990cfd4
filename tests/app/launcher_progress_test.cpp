// Progress on the launcher over a private session bus that the test starts (dbus-daemon) and watches
// (dbus-monitor): the launcher-entry updates themselves, and a render of the main window reaching the
// launcher with the program's desktop file id and hiding its bar at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher_entry_progress.h"
#include "app/pellanor_dlg.h"
#include "platform/process.h"
#include "res/resource_ids.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

// Spawn passes this to posix_spawn, so the bus programs inherit the test's whole environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty, the same as a file without content. The polling
// below relies on this, as it may look before anything has been written.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts argv with standard output into `out` (when given) and standard error discarded.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& out) {
    // posix_spawn wants writable, null-terminated char pointers. They point into this copy, so
    // args must not change or go away before the call returns.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid undefined on failure. It is set back
    // to -1, which Stop ignores.
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    // The guard matters: kill with -1 would signal every process the user may signal, and with 0
    // the test's own process group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child has exited and reaps it, so that no zombie stays behind and its files
    // are no longer in use.
    waitpid(pid, &status, 0);
}

// A session bus of the test's own with a monitor that writes every launcher-entry signal to a file.
class CPrivateBus {
public:
    // Brings up the daemon, then the monitor, because the monitor needs a bus to connect to. Each
    // early return leaves m_ready false, and the tests then skip instead of failing.
    CPrivateBus() {
        // The process id keeps test processes that run side by side apart. A folder left by an
        // earlier process with the same id is cleared first.
        m_folder = fs::temp_directory_path() / ("lumivex_bus_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_address = "unix:path=" + (m_folder / "bus").string();
        const std::string daemon = FindOnPath("dbus-daemon"), monitor = FindOnPath("dbus-monitor");
        if (daemon.empty() || monitor.empty()) return;
        // With --nofork the daemon stays the direct child, so m_daemon is the process that Stop
        // has to end.
        m_daemon = Spawn({daemon, "--session", "--nofork", "--nopidfile", "--address=" + m_address}, {});
        WaitUntil([&] { return fs::exists(m_folder / "bus"); });
        if (!fs::exists(m_folder / "bus")) return;
        m_monitor = Spawn({monitor, "--address", m_address, "interface='com.canonical.Unity.LauncherEntry'"},
                          m_folder / "signals.txt");
        // The monitor reports its own name once it listens.
        WaitUntil([&] { return !ReadAll(m_folder / "signals.txt").empty(); });
        usleep(200000);
        m_ready = m_monitor > 0;
    }
    // Stops the monitor before the bus it is connected to, and removes the folder last, as it
    // holds the socket and the monitor's output.
    ~CPrivateBus() {
        Stop(m_monitor);
        Stop(m_daemon);
        fs::remove_all(m_folder);
    }
    bool Ready() const { return m_ready; }
    const std::string& Address() const { return m_address; }
    // The monitor's output once it holds `text` (or after 30 s: a busy machine delays the bus).
    std::string SignalsOnceThey(const std::string& text) {
        std::string all;
        // Pumps the program's events while waiting, unlike WaitUntil. If the time runs out, the
        // caller gets what has arrived so far. An empty text matches at once and so gives the
        // current output.
        PumpUntil([&] {
            all = ReadAll(m_folder / "signals.txt");
            return all.find(text) != std::string::npos;
        });
        return all;
    }

private:
    // Waits up to 30 s, without pumping, for the bus's processes to get where `done` looks.
    static void WaitUntil(const std::function<bool()>& done) {
        // The steady clock keeps the limit right when the system time changes. A timeout is not
        // reported, so the constructor looks for the socket again itself.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until) usleep(50000);
    }

    fs::path m_folder;
    std::string m_address;
    pid_t m_daemon = -1, m_monitor = -1;
    bool m_ready = false;
};

// The launcher-entry "Update" signals of a monitor's output, each as its text.
std::vector<std::string> Updates(const std::string& signals) {
    std::vector<std::string> updates;
    // Each match is widened to its whole signal, from the start of the header line to just before
    // the next line starting with "signal ". In "signal a member=Update\n x\nsignal b
    // member=Update" the first match is at 9 and gives characters 0 to 24; the second is at 35 and
    // starts at 26.
    for (std::size_t at = signals.find("member=Update"); at != std::string::npos;
         at = signals.find("member=Update", at + 1)) {
        const std::size_t line = signals.rfind('\n', at);
        const std::size_t start = line == std::string::npos ? 0 : line + 1;
        const std::size_t next = signals.find("\nsignal ", at);
        updates.push_back(signals.substr(start, next == std::string::npos ? std::string::npos : next - start));
    }
    return updates;
}

}  // namespace

TEST(LauncherProgress, UpdatesCarryTheDesktopIdProgressAndVisibility) {
    CPrivateBus bus;
    if (!bus.Ready()) GTEST_SKIP() << "dbus-daemon or dbus-monitor missing";
    EXPECT_EQ(CLauncherEntryProgress::Connect("unix:path=/nonexistent/lumivex-bus"), nullptr);
    {
        auto progress = CLauncherEntryProgress::Connect(bus.Address());
        ASSERT_NE(progress, nullptr);
        progress->SetProgressState(ITaskbarProgress::kNormal);
        progress->SetProgressValue(0, 0);  // nothing new: no signal
        // 30 of 120 is the 0.25 expected in updates[1].
        progress->SetProgressValue(30, 120);
        progress->SetProgressValue(500, 120);  // held at the full bar
        progress->SetProgressState(ITaskbarProgress::kNoProgress);
    }
    const std::vector<std::string> updates = Updates(bus.SignalsOnceThey("boolean false"));
    // Five calls give four signals, since the 0 of 0 call sends none. This has to be an assertion
    // because the checks below index up to 3.
    ASSERT_EQ(updates.size(), 4u) << bus.SignalsOnceThey("");
    for (const std::string& u : updates) {
        EXPECT_NE(u.find("interface=com.canonical.Unity.LauncherEntry"), std::string::npos) << u;
        EXPECT_NE(u.find("string \"application://example.tellivar.lumivex.desktop\""), std::string::npos) << u;
    }
    EXPECT_NE(updates[0].find("string \"progress-visible\"\n         variant             boolean true"),
              std::string::npos)
        << updates[0];
    EXPECT_NE(updates[0].find("double 0"), std::string::npos) << updates[0];
    EXPECT_NE(updates[1].find("double 0.25"), std::string::npos) << updates[1];
    EXPECT_EQ(updates[1].find("progress-visible"), std::string::npos) << "unchanged visibility was sent";
    EXPECT_NE(updates[2].find("double 1"), std::string::npos) << updates[2];
    EXPECT_NE(updates[3].find("boolean false"), std::string::npos) << updates[3];
    // The closing quote makes this match only the value's key and not "progress-visible", so
    // hiding must not send a value.
    EXPECT_EQ(updates[3].find("string \"progress\""), std::string::npos) << updates[3];
}

class LauncherProgressWindow : public CMainWindowTest {
protected:
    void TearDown() override {
        // The base goes first, so the window closes while the variable still has the value it ran
        // with.
        CMainWindowTest::TearDown();
        if (m_savedAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_savedAddress->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void UseBus(const std::string& address) {
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_savedAddress = old;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    std::optional<std::string> m_savedAddress;
};

TEST_F(LauncherProgressWindow, ARendersProgressReachesTheLauncherAndEndsHidden) {
    CPrivateBus bus;
    if (!bus.Ready()) GTEST_SKIP() << "dbus-daemon or dbus-monitor missing";
    // Has to come before Start, so that the program finds this bus when it connects.
    UseBus(bus.Address());
    Start();
    m_dlg->SetSize(1400, 1000);
    WaitForSizing();
    OpenExample("card.lvp");
    Command(res::ID_RENDER_PREVIEW);
    // The first two conditions can also hold before the render begins; the finished render rules
    // that out.
    PumpUntil([&] {
        return View().GetRenderState() != CStaticGLView::kRendering && !View().HasRenderThread() &&
               View().HoldsFinishedRender();
    });
    PumpEvents(300);
    const std::vector<std::string> updates = Updates(bus.SignalsOnceThey("boolean false"));
    ASSERT_FALSE(updates.empty()) << "no update reached the launcher";
    bool shown = false;
    for (const std::string& u : updates) {
        EXPECT_NE(u.find("string \"application://example.tellivar.lumivex.desktop\""), std::string::npos) << u;
        // One update with the bar visible is enough, as later ones may carry just the value.
        shown = shown || u.find("boolean true") != std::string::npos;
    }
    EXPECT_TRUE(shown) << "the render's progress never showed";
    // Hiding must be the very last update: a value sent after it would fail here.
    EXPECT_NE(updates.back().find("string \"progress-visible\""), std::string::npos) << updates.back();
    EXPECT_NE(updates.back().find("boolean false"), std::string::npos) << updates.back();
}
