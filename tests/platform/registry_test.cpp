#include "platform/registry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "platform/message_sink.h"
#include "support/scratch_folder.h"

namespace {

const char* const kRoot = "Software\\Tellivar Development\\Lumivex";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        SetRegistryFolder(m_folder.Path());
    }
    void TearDown() override {
        SetRegistryFolder(m_folder.Path() + "/unused");
        RegFlushCache();
    }

    // A child process that takes the store's lock and keeps it until it is killed; returns once it holds it.
    pid_t HoldLockInAnotherProcess() {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t holder = fork();
        if (holder == 0) {
            const int fd = ::open((m_folder.Path() + "/lumivex.reg.lock").c_str(), O_RDWR | O_CREAT, 0600);
            ::flock(fd, LOCK_EX);
            (void)!::write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char c;
        const bool held = holder > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        return held ? holder : -1;
    }

    static HKEY Create(const std::string& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        return key;
    }
    static std::vector<BYTE> Bytes(const std::string& s, bool withZero) {
        std::vector<BYTE> v(s.begin(), s.end());
        if (withZero) v.push_back(0);
        return v;
    }

    CScratchFolder m_folder;
};

// Writes a set of typed values in a child process; returns once the child has exited.
template <class F>
int InChild(F&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TypedCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<TypedCase> TypedCases() {
    return {
        {"Language", REG_SZ, {'D', 'e', 'u', 't', 's', 'c', 'h', 0}},
        {"Count", REG_DWORD, {0x32, 0, 0, 0x80}},
        {"Path", REG_EXPAND_SZ, {'%', 'H', 'O', 'M', 'E', '%', 0}},
        {"Blob", REG_BINARY, {0, 1, 0xFF, 0x7F, 0x0A}},
        {"", REG_SZ, {'d', 'e', 'f', 0}},                                 // the key's default value
        {"Two lines", REG_SZ, {'a', '\n', '[', 'x', ']', '\r', 'b', 0}},  // cannot break the text form
        {"Quote \"and\\ back", REG_SZ, {'"', '\\', '"', 0}},
        {"No zero", REG_SZ, {'a', 'b'}},
        {"Empty", REG_BINARY, {}},
        {"Utf8 \xC3\xA9", REG_SZ, {0xC3, 0xA9, 0}},
    };
}

}  // namespace

TEST_F(RegistryTest, TypedValuesSurviveAReloadFromTheFile) {
    HKEY key = Create(std::string(kRoot) + "\\Light");
    for (const auto& c : TypedCases())
        ASSERT_EQ(RegSetValueEx(key, c.name, c.type, c.data.data(), c.data.size()), ERROR_SUCCESS) << c.name;
    RegCloseKey(key);

    RegFlushCache();  // everything below comes from the file
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::string(kRoot) + "\\Light", KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& c : TypedCases()) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(RegQueryValueEx(key, c.name, &type, &data), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    std::string name;
    EXPECT_EQ(RegEnumValue(key, TypedCases().size(), &name), ERROR_NO_MORE_ITEMS);  // nothing extra appeared
    RegCloseKey(key);

    const std::string text = CScratchFolder::Read(GetRegistryFilePath());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tellivar Development\\Lumivex\\Light]\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"Language\"=\"Deutsch\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Count\"=dword:80000032\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"def\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Path\"=hex(2):25,48,4f,4d,45,25,00\n"), std::string::npos);
    EXPECT_EQ(text.find("[x]"), std::string::npos) << "a value's line break made a key";
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    HKEY key = Create("Software\\Tellivar Development\\Lumivex\\Presets\\My Preset");
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, "Zoom", REG_DWORD, &one, 4), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY other = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\TELLIVAR development\\lumivex\\presets\\MY PRESET",
                           KEY_READ, &other),
              ERROR_SUCCESS);
    const DWORD two = 2;
    ASSERT_EQ(RegSetValueEx(other, "ZOOM", REG_DWORD, &two, 4), ERROR_SUCCESS);
    std::string name;
    ASSERT_EQ(RegEnumValue(other, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Zoom");
    RegCloseKey(other);

    HKEY presets = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::string(kRoot) + "\\presets", KEY_READ, &presets),
              ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKey(presets, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "My Preset");
    EXPECT_EQ(RegEnumKey(presets, 1, &name), ERROR_NO_MORE_ITEMS);
    RegCloseKey(presets);
}

TEST_F(RegistryTest, MissingKeysOtherRootsAndDeletion) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(nullptr, "Software\\X", KEY_ALL_ACCESS, &key), ERROR_INVALID_HANDLE);
    // A control character in a name would break the text form: refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\A\nB", KEY_ALL_ACCESS, &key),
              ERROR_INVALID_PARAMETER);

    bool created = false;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\T\\Sub\\Deeper", KEY_ALL_ACCESS, &key, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\T\\Sub\\Deeper", KEY_ALL_ACCESS, &key, &created),
              ERROR_SUCCESS);
    EXPECT_FALSE(created);
    const char text[] = "x";
    EXPECT_EQ(RegSetValueEx(key, "v", REG_SZ, text, sizeof text), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\t\\sub"), ERROR_SUCCESS);
    // The handle of a deleted key stays safe to use.
    EXPECT_EQ(RegSetValueEx(key, "v", REG_SZ, text, sizeof text), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    RegFlushCache();
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\T\\Sub", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\T", KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ProfileFunctionsUseSectionsBelowTheProgramRoot) {
    SetRegistryRoot(kRoot);
    EXPECT_EQ(GetProfileString("", "Language", "English"), "English");
    EXPECT_TRUE(WriteProfileString("", "Language", "Deutsch"));
    EXPECT_TRUE(WriteProfileInt("Save image", "Format", -3));
    const BYTE blob[] = {9, 8, 7};
    EXPECT_TRUE(WriteProfileBinary("Custom colors", "Data", blob, sizeof blob));
    RegFlushCache();
    EXPECT_EQ(GetProfileString("", "Language", "English"), "Deutsch");
    EXPECT_EQ(GetProfileInt("Save image", "Format", 0), -3);
    EXPECT_EQ(GetProfileInt("Save image", "Missing", 7), 7);
    EXPECT_EQ(GetProfileInt("", "Language", 7), 7);  // a string is not a number
    std::vector<BYTE> data;
    ASSERT_TRUE(GetProfileBinary("Custom colors", "Data", &data));
    EXPECT_EQ(data, std::vector<BYTE>(blob, blob + 3));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::string(kRoot) + "\\Save image", KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Format", &type, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(key);
    SetRegistryRoot("");
}

TEST_F(RegistryTest, ABatchWritesTheFileOnceAtItsEnd) {
    HKEY key = Create("Software\\Batch");
    const std::string before = CScratchFolder::Read(GetRegistryFilePath());
    {
        CRegistryBatch batch;
        for (int i = 0; i < 50; ++i) {
            const std::string value = std::to_string(i);
            ASSERT_EQ(RegSetValueEx(key, "v" + value, REG_SZ, value.c_str(), value.size() + 1),
                      ERROR_SUCCESS);
        }
        EXPECT_EQ(CScratchFolder::Read(GetRegistryFilePath()), before);
        std::vector<BYTE> data;
        EXPECT_EQ(RegQueryValueEx(key, "v49", nullptr, &data), ERROR_SUCCESS);  // visible inside the batch
    }
    EXPECT_NE(CScratchFolder::Read(GetRegistryFilePath()).find("\"v49\"=\"49\""), std::string::npos);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AnotherProcessSeesTypedValuesAndNoUpdateIsLost) {
    // This process has read the (empty) store before the others write to it.
    HKEY key = Create("Software\\Shared");
    RegCloseKey(key);

    const int rc = InChild([] {
        HKEY k = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Shared", KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
            _exit(1);
        const DWORD d = 0xDEADBEEF;
        const BYTE bin[] = {1, 2, 3};
        const char s[] = "from the child";
        const char e[] = "%HOME%/x";
        if (RegSetValueEx(k, "d", REG_DWORD, &d, 4) || RegSetValueEx(k, "b", REG_BINARY, bin, 3) ||
            RegSetValueEx(k, "s", REG_SZ, s, sizeof s) || RegSetValueEx(k, "e", REG_EXPAND_SZ, e, sizeof e))
            _exit(2);
        _exit(0);
    });
    ASSERT_EQ(rc, 0);

    // No flush: the change of the file is noticed by itself.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(RegQueryValueEx(key, "d", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, (std::vector<BYTE>{0xEF, 0xBE, 0xAD, 0xDE}));
    ASSERT_EQ(RegQueryValueEx(key, "e", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    ASSERT_EQ(RegQueryValueEx(key, "s", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("from the child", sizeof "from the child"));
    RegCloseKey(key);

    // Two writers at the same time: the lock and the re-read before each change keep every value.
    constexpr int kPerWriter = 60;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            HKEY k = nullptr;
            RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Shared", KEY_ALL_ACCESS, &k);
            for (int i = 0; i < kPerWriter; ++i) {
                const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (RegSetValueEx(k, name, REG_SZ, name.c_str(), name.size() + 1) != ERROR_SUCCESS) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", KEY_READ, &key), ERROR_SUCCESS);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            EXPECT_EQ(
                RegQueryValueEx(key, "w" + std::to_string(w) + "_" + std::to_string(i), nullptr, nullptr),
                ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AProcessKilledBetweenWritesLeavesTheOldOrTheNewFile) {
    // A value in a key written last in the file: a cut-off file would lose it.
    HKEY key = Create("Software\\zzz Last");
    const char sentinel[] = "still here";
    ASSERT_EQ(RegSetValueEx(key, "sentinel", REG_SZ, sentinel, sizeof sentinel), ERROR_SUCCESS);
    RegCloseKey(key);

    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            HKEY k = nullptr;
            RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\aaa Busy", KEY_ALL_ACCESS, &k);
            for (unsigned n = 1;; ++n) {
                // A value that checks itself: its length is in its first bytes.
                const std::size_t length = 1000 + (n * 7919u) % 50000u;
                std::string value = std::to_string(length) + ":";
                value.resize(length, static_cast<char>('a' + n % 26));
                RegSetValueEx(k, "blob", REG_SZ, value.c_str(), value.size() + 1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * round));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        RegFlushCache();
        HKEY check = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\zzz Last", KEY_READ, &check), ERROR_SUCCESS);
        std::vector<BYTE> data;
        ASSERT_EQ(RegQueryValueEx(check, "sentinel", nullptr, &data), ERROR_SUCCESS) << "round " << round;
        RegCloseKey(check);
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\aaa Busy", KEY_READ, &check) != ERROR_SUCCESS)
            continue;
        if (RegQueryValueEx(check, "blob", nullptr, &data) == ERROR_SUCCESS) {
            const std::string value(data.begin(), data.end() - 1);
            EXPECT_EQ(std::to_string(value.size()) + ":", value.substr(0, value.find(':') + 1))
                << "round " << round;
        }
        RegCloseKey(check);
    }
    // And the store is still writable afterwards (no lock was left behind), and the next writer clears
    // the temporary files of the killed ones.
    key = Create("Software\\After");
    EXPECT_EQ(RegSetValueEx(key, "ok", REG_SZ, "1", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".lumivex-", 0), 0u) << entry.path();
}

TEST_F(RegistryTest, TheUsersOwnFilesBesideTheStoreAreLeftAlone) {
    // Names that look like the store's but are not its temporaries: the user's notes and backups.
    const std::vector<std::string> names = {".lumivex.reg.bak", ".lumivex.reg.notes", "lumivex.reg.old",
                                            ".lumivex-notes.txt"};
    for (const auto& name : names) CScratchFolder::Write(m_folder.Path() + "/" + name, "mine\n");
    HKEY key = Create("Software\\Kept");
    EXPECT_EQ(RegSetValueEx(key, "ok", REG_SZ, "1", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    RegFlushCache();
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kept", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "ok", nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    for (const auto& name : names) EXPECT_EQ(CScratchFolder::Read(m_folder.Path() + "/" + name), "mine\n") << name;
}

// Bounded mutation test of the store's reader: a damaged or hand-edited file is read without harm, and
// what the store writes back reads as the same tree.
TEST_F(RegistryTest, DamagedStoreFilesAreReadAndRewrittenConsistently) {
    HKEY key = Create("Software\\Tellivar Development\\Lumivex\\Light");
    for (const auto& c : TypedCases()) RegSetValueEx(key, c.name, c.type, c.data.data(), c.data.size());
    RegCloseKey(key);
    const std::string seed = CScratchFolder::Read(GetRegistryFilePath());
    const std::string alphabet = "[]\\\"=@:,\nhexdword()0123456789abcdef;";
    std::mt19937 rng(99);
    for (int round = 0; round < 150; ++round) {
        std::string text = seed;
        for (int e = 0, n = 1 + static_cast<int>(rng() % 6); e < n; ++e) {
            const std::size_t pos = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[pos] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    text.erase(pos, 1 + rng() % 8);
                    break;
                default:
                    text.insert(pos, text.substr(rng() % text.size(), rng() % 20));
                    break;
            }
            if (text.empty()) text = "[";
        }
        CScratchFolder::Write(GetRegistryFilePath(), text);
        RegFlushCache();
        // A change makes the store write its own form; reading that back gives the same tree.
        HKEY k = Create("Software\\Probe");
        ASSERT_EQ(RegSetValueEx(k, "round", REG_SZ, "x", 2), ERROR_SUCCESS);
        RegCloseKey(k);
        const std::string written = RegExportText();
        RegFlushCache();
        ASSERT_EQ(RegExportText(), written) << "round " << round;
        EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Probe]"), std::string::npos);
    }
}

namespace {

// Keeps the log lines a test provokes.
class CLogLines : public IMessageSink {
public:
    CLogLines() : m_previous(&GetMessageSink()) { SetMessageSink(this); }
    ~CLogLines() override { SetMessageSink(m_previous); }
    int Show(const std::string&, const std::string&, unsigned style) override { return DefaultAnswer(style); }
    void Log(const std::string& line) override { lines += line + "\n"; }
    std::string lines;

private:
    IMessageSink* m_previous;
};

}  // namespace

// Another process holding the lock for ever (a hung instance) delays a change only for the bounded
// wait; then the store is read-only for the session and says so.
TEST_F(RegistryTest, ALockHeldByAnotherProcessEndsInAReadOnlySession) {
    HKEY key = Create("Software\\Before");
    ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, "1", 2), ERROR_SUCCESS);
    const pid_t holder = HoldLockInAnotherProcess();
    ASSERT_GT(holder, 0);
    CLogLines log;
    SetRegistryLockWait(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RegSetValueEx(key, "v", REG_SZ, "2", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueEx(key, "w", REG_SZ, "3", 2), ERROR_ACCESS_DENIED);  // no second wait
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(IsRegistryReadOnly());
    EXPECT_NE(log.lines.find("locked by another process"), std::string::npos) << log.lines;
    // What was there is still read.
    std::vector<BYTE> data;
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("1", 2));
    RegCloseKey(key);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    SetRegistryLockWait(10000);
    SetRegistryFolder(m_folder.Path());  // a new session
    EXPECT_FALSE(IsRegistryReadOnly());
}

// A store file that is no store (garbage, a FIFO that would block start-up, a file far too large) is
// moved aside with a log line, and the settings start from defaults.
TEST_F(RegistryTest, ADamagedStoreIsKeptBesideAndDefaultsAreUsed) {
    const std::string path = m_folder / "lumivex.reg";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"garbage", [&] { CScratchFolder::Write(path, std::string("\x7f" "ELF\0\0\x01 binary", 14)); }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"huge", [&] {
             CScratchFolder::Write(path, "Windows Registry Editor Version 5.00\n");
             ASSERT_EQ(::truncate(path.c_str(), off_t(3) << 30), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".damaged");
        c.make();
        RegFlushCache();
        CLogLines log;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Anything", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
        EXPECT_NE(log.lines.find("lumivex.reg.damaged"), std::string::npos) << log.lines;
        // The store works again from defaults.
        key = Create("Software\\After");
        EXPECT_EQ(RegSetValueEx(key, "ok", REG_SZ, "1", 2), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
}

// Each damaged store is kept: a second one does not take the place of the first.
TEST_F(RegistryTest, EachDamagedStoreIsKeptUnderItsOwnName) {
    const std::string path = m_folder / "lumivex.reg";
    const std::string contents[] = {"first damaged", "second damaged", "third damaged"};
    for (const std::string& text : contents) {
        CScratchFolder::Write(path, text);
        RegFlushCache();
        CLogLines log;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Anything", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(CScratchFolder::Read(path + ".damaged"), "first damaged");
    EXPECT_EQ(CScratchFolder::Read(path + ".damaged.2"), "second damaged");
    EXPECT_EQ(CScratchFolder::Read(path + ".damaged.3"), "third damaged");
}

// Processes that share the store rewrite the same values all the time (the language at every exit): an
// unchanged value neither waits for another process's lock nor rewrites the file; a changed one does.
TEST_F(RegistryTest, AnUnchangedValueNeedsNoLockAndNoWrite) {
    HKEY key = Create("Software\\Same");
    ASSERT_EQ(RegSetValueEx(key, "Language", REG_SZ, "English", 8), ERROR_SUCCESS);
    struct stat before {};
    ASSERT_EQ(::stat(GetRegistryFilePath().c_str(), &before), 0);
    const pid_t holder = HoldLockInAnotherProcess();
    ASSERT_GT(holder, 0);
    SetRegistryLockWait(100);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(RegSetValueEx(key, "Language", REG_SZ, "English", 8), ERROR_SUCCESS);
    EXPECT_FALSE(IsRegistryReadOnly());  // never asked for the lock
    struct stat after {};
    ASSERT_EQ(::stat(GetRegistryFilePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
    // Another type or other bytes are a change: it waits for the lock (and here ends read-only).
    EXPECT_EQ(RegSetValueEx(key, "Language", REG_BINARY, "English", 8), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsRegistryReadOnly());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    RegCloseKey(key);
    SetRegistryLockWait(10000);
    SetRegistryFolder(m_folder.Path());
}

// A store that is there but cannot be read (mode 0200: written, never read) keeps the user's settings:
// the session sees defaults, writes nothing over it and says so once. Run by an unprivileged user in
// a child, since root reads any file.
TEST_F(RegistryTest, AStoreThatCannotBeReadIsKeptAndNotWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to uid 65534";
    const std::string path = m_folder / "lumivex.reg";
    {
        HKEY key = Create("Software\\Mine");
        ASSERT_EQ(RegSetValueEx(key, "colour", REG_SZ, "teal", 5), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    const std::string before = CScratchFolder::Read(path);
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // The lock file is the user's too: only the store's own mode stands in the way.
    const std::string lock = path + ".lock";
    if (std::filesystem::exists(lock)) ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
    int lines[2];
    ASSERT_EQ(::pipe(lines), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(lines[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(100);
        RegFlushCache();
        CLogLines log;
        int failed = 0;
        HKEY key = nullptr;
        // Defaults are read; changes are refused, the first and the next.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Mine", KEY_READ, &key) != ERROR_FILE_NOT_FOUND)
            failed |= 1;
        key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Other", KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            if (RegSetValueEx(key, "v", REG_SZ, "1", 2) == ERROR_SUCCESS) failed |= 2;
            RegCloseKey(key);
        }
        if (WriteProfileString("Settings", "x", "y")) failed |= 4;
        { CRegistryBatch batch; }
        if (!IsRegistryReadOnly()) failed |= 8;
        const ssize_t written = ::write(lines[1], log.lines.data(), log.lines.size());
        (void)written;
        _exit(failed);
    }
    ::close(lines[1]);
    std::string log;
    char buffer[512];
    for (ssize_t got; (got = ::read(lines[0], buffer, sizeof buffer)) > 0;) log.append(buffer, got);
    ::close(lines[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "could not drop to uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CScratchFolder::Read(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    // One line, naming the file and the reason.
    EXPECT_NE(log.find(path + " cannot be read (Permission denied)"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

// A store that is a link stays a link: the file it names is read and written.
TEST_F(RegistryTest, AStoreReachedThroughALinkKeepsTheLink) {
    CScratchFolder elsewhere;
    const std::string real = elsewhere / "settings.reg";
    const std::string path = m_folder / "lumivex.reg";
    ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
    HKEY key = Create("Software\\Linked");
    ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, "1", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_NE(CScratchFolder::Read(real).find("Linked"), std::string::npos);
    RegFlushCache();
    std::vector<BYTE> data;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Linked", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, &data), ERROR_SUCCESS);
    RegCloseKey(key);
}
