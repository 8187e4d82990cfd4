#include "platform/xdg_dirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "platform/crash_handler.h"
#include "platform/instance_lock.h"
#include "platform/registry.h"

namespace {

// Sets (or unsets) an environment variable for the life of the object and puts the old value back.
class CEnvironmentValue {
public:
    CEnvironmentValue(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvironmentValue() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : "|") + item;
    return out;
}

}  // namespace

// Every base folder the program reads from the environment takes only absolute paths: a relative value
// (which would put the program's files under whatever folder it was started in) counts as not set.
TEST(XdgDirs, RelativeValuesCountAsNotSet) {
    const CEnvironmentValue home("HOME", "/home/tester");
    const std::string privateRuntime = "/tmp/lumivex-" + std::to_string(getuid()) + "/";
    struct Case {
        const char* variable;
        const char* value;  // nullptr: unset
        std::function<std::string()> read;
        std::string expected;
    };
    const auto dataDirs = [] { return Joined(XdgDirList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")); };
    const auto configDirs = [] { return Joined(XdgDirList("XDG_CONFIG_DIRS", "/etc/xdg")); };
    const Case cases[] = {
        {"XDG_STATE_HOME", "/state", DefaultCrashReportFolder, "/state/lumivex/"},
        {"XDG_STATE_HOME", "relstate", DefaultCrashReportFolder, "/home/tester/.local/state/lumivex/"},
        {"XDG_STATE_HOME", "./relstate", DefaultCrashReportFolder, "/home/tester/.local/state/lumivex/"},
        {"XDG_STATE_HOME", "", DefaultCrashReportFolder, "/home/tester/.local/state/lumivex/"},
        {"XDG_CONFIG_HOME", "/config", GetRegistryFolder, "/config/lumivex"},
        {"XDG_CONFIG_HOME", "relconfig", GetRegistryFolder, "/home/tester/.config/lumivex"},
        {"XDG_RUNTIME_DIR", "/run/user/7", RuntimeFolder, "/run/user/7/"},
        {"XDG_RUNTIME_DIR", "relrun", RuntimeFolder, privateRuntime},
        {"XDG_DATA_HOME", "reldata", [] { return XdgHomeDir("XDG_DATA_HOME", ".local/share"); },
         "/home/tester/.local/share"},
        {"XDG_CACHE_HOME", "/cache", [] { return XdgHomeDir("XDG_CACHE_HOME", ".cache"); }, "/cache"},
        {"XDG_CACHE_HOME", "relcache", [] { return XdgHomeDir("XDG_CACHE_HOME", ".cache"); },
         "/home/tester/.cache"},
        {"XDG_DATA_DIRS", "/a:rel:/b::./c", dataDirs, "/a|/b"},
        {"XDG_DATA_DIRS", "", dataDirs, "/usr/local/share|/usr/share"},
        {"XDG_DATA_DIRS", nullptr, dataDirs, "/usr/local/share|/usr/share"},
        {"XDG_DATA_DIRS", "rel", dataDirs, ""},
        {"XDG_CONFIG_DIRS", "etc:/etc/xdg2", configDirs, "/etc/xdg2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        const CEnvironmentValue value(c.variable, c.value);
        EXPECT_EQ(c.read(), c.expected);
    }
    // Without a home folder there is no default under it.
    const CEnvironmentValue noHome("HOME", nullptr);
    const CEnvironmentValue relative("XDG_STATE_HOME", "relstate");
    EXPECT_EQ(XdgHomeDir("XDG_STATE_HOME", ".local/state"), "");
    EXPECT_EQ(DefaultCrashReportFolder(), "/tmp/lumivex/");
}

// The process's own environment, for the libraries it loads: relative base folders are gone, absolute
// ones and the variables that name no folder stay as they were.
TEST(XdgDirs, RelativeValuesLeaveTheEnvironment) {
    struct Case {
        const char* variable;
        const char* value;
        const char* after;  // nullptr: unset
    } cases[] = {
        {"XDG_CACHE_HOME", "relcache", nullptr},
        {"XDG_CONFIG_HOME", "./relconfig", nullptr},
        {"XDG_STATE_HOME", "", nullptr},
        {"XDG_DATA_HOME", "/data", "/data"},
        {"XDG_RUNTIME_DIR", "run", nullptr},
        {"XDG_DATA_DIRS", "/a:rel:/b::./c", "/a:/b"},
        {"XDG_CONFIG_DIRS", "etc:xdg", nullptr},
        {"XDG_SESSION_TYPE", "x11", "x11"},
        {"XDG_CURRENT_DESKTOP", "GNOME", "GNOME"},
    };
    std::vector<std::unique_ptr<CEnvironmentValue>> values;
    for (const Case& c : cases) values.push_back(std::make_unique<CEnvironmentValue>(c.variable, c.value));
    DropRelativeXdgVariables();
    for (const Case& c : cases) {
        const char* now = std::getenv(c.variable);
        if (c.after)
            EXPECT_STREQ(now, c.after) << c.variable;
        else
            EXPECT_EQ(now, nullptr) << c.variable << "=" << now;
    }
}
