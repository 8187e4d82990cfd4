/*
 * Publishes progress for the desktop's launcher as D-Bus signals on a session bus connection.
 * Connect finds the address, opens the connection and hands it to the object, which holds it until
 * its destructor. Both setters go through Send, which compares the new values with those last sent
 * and emits just the differences, so the remembered state must change only together with a signal.
 */
#include "app/launcher_entry_progress.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/xdg_dirs.h"

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kObjectPath = "/com/canonical/unity/launcherentry/lumivex";

// The session bus's address without starting one: the environment's, else the per-user socket.
std::string SessionBusAddress() {
    // A variable that is set but empty counts as unset, and the socket is tried next.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const std::string runtime = XdgDir("XDG_RUNTIME_DIR"); !runtime.empty()) {
        const std::string socket = runtime + "/bus";
        // Only existence is checked here; if nobody answers on the socket, Connect returns null.
        if (access(socket.c_str(), F_OK) == 0) return "unix:path=" + socket;
    }
    return "";
}

}  // namespace

std::unique_ptr<CLauncherEntryProgress> CLauncherEntryProgress::Connect(const std::string& busAddress,
                                                                        const std::string& appUri) {
    const std::string address = busAddress.empty() ? SessionBusAddress() : busAddress;
    if (address.empty()) return nullptr;
    GError* error = nullptr;
    // The message-bus flag makes GLib send the Hello a bus expects before other messages. The call
    // blocks until the connection is ready or has failed.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        if (error) g_error_free(error);
        return nullptr;
    }
    // A bus that goes away takes the progress with it, never the program.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::unique_ptr<CLauncherEntryProgress>(new CLauncherEntryProgress(connection, appUri));
}

CLauncherEntryProgress::CLauncherEntryProgress(GDBusConnection* connection, std::string appUri)
    : m_connection(connection), m_appUri(std::move(appUri)) {}

CLauncherEntryProgress::~CLauncherEntryProgress() {
    // A bar left showing would stay on the launcher after the program has gone.
    if (m_visible) Send(false, m_progress);
    // Emitting only queues the signal, so without this wait the hiding update could be lost at
    // exit.
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

void CLauncherEntryProgress::SetProgressState(State state) {
    // Until a value has been sent m_progress is -1, outside the range to show, so 0 goes out
    // instead.
    Send(state != kNoProgress, m_progress < 0 ? 0.0 : m_progress);
}

void CLauncherEntryProgress::SetProgressValue(unsigned long long completed, unsigned long long total) {
    const double progress = total == 0 ? 0.0 : std::min(1.0, double(completed) / double(total));
    Send(true, progress);
}

void CLauncherEntryProgress::Send(bool visible, double progress) {
    // Progress is shown in steps of a thousandth; an update that changes nothing is not sent.
    progress = std::round(progress * 1000.0) / 1000.0;
    // The initial -1 makes the first call count as changed, so it carries both properties. Later,
    // 1 of 5000 rounds to 0 and sends nothing if a visible 0 was the last update.
    const bool progressChanged = progress != m_progress;
    const bool visibleChanged = !m_sent || visible != m_visible;
    if (!progressChanged && !visibleChanged) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    if (progressChanged)
        g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress));
    if (visibleChanged)
        g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    // g_variant_new consumes the builder and the emit call takes the floating variant, so neither
    // is freed here.
    g_dbus_connection_emit_signal(m_connection, nullptr, kObjectPath, kInterface, "Update",
                                  g_variant_new("(sa{sv})", m_appUri.c_str(), &properties), nullptr);
    m_sent = true;
    m_visible = visible;
    m_progress = progress;
}
