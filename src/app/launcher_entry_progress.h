// Progress on the program's launcher (task bar button, dock icon) through the desktop's launcher-entry
// signal: "Update" of the D-Bus interface com.canonical.Unity.LauncherEntry on the session bus, keyed by
// the program's desktop file id, with the properties "progress" (0 to 1) and "progress-visible". KDE
// Plasma, Unity, Plank and GNOME's dock extensions show it; elsewhere nobody listens and nothing shows.
#pragma once

#include <memory>
#include <string>

#include "app/logic/taskbar_progress.h"

typedef struct _GDBusConnection GDBusConnection;

// The launcher's id: the URI of the desktop file the program is installed with.
inline constexpr const char* kLauncherAppUri = "application://example.tellivar.lumivex.desktop";

class CLauncherEntryProgress : public ITaskbarProgress {
public:
    // Connects to the session bus at `busAddress` ("" for the desktop's own: DBUS_SESSION_BUS_ADDRESS,
    // else the bus socket in XDG_RUNTIME_DIR; no bus is ever started for it). Null when there is no bus.
    static std::unique_ptr<CLauncherEntryProgress> Connect(const std::string& busAddress = "",
                                                           const std::string& appUri = kLauncherAppUri);
    ~CLauncherEntryProgress() override;

    // No progress hides the bar; every other state shows it.
    void SetProgressState(State state) override;
    // Shows completed / total (0 when total is 0, at most 1).
    void SetProgressValue(unsigned long long completed, unsigned long long total) override;

private:
    CLauncherEntryProgress(GDBusConnection* connection, std::string appUri);
    // Sends an update of the properties that changed since the last one.
    void Send(bool visible, double progress);

    GDBusConnection* m_connection = nullptr;
    std::string m_appUri;
    bool m_sent = false;
    bool m_visible = false;
    double m_progress = -1.0;
};
