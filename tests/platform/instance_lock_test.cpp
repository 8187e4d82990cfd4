// The start-up lock's folder when the desktop gives no runtime folder: one of this user's alone below
// /tmp, never a link or a folder someone else made under that name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/instance_lock.h"
#include "support/scratch_folder.h"

namespace {

// Uses lstat so that a link shows as a link and not as the folder it names. The result keeps the
// file type bits, which is why callers compare with S_IFDIR as well. If lstat fails, the zeroed
// struct gives 0, which matches none of the expected modes.
mode_t LockFolderMode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(InstanceLock, PrivateFolderIsMadeOrRefused) {
    CScratchFolder scratch("lumivex-lock");
    const std::string target = scratch / "elsewhere";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // chmod is not cut by the umask, while a 0777 given to mkdir would become 0755 under umask
    // 022. The wide mode also reveals a PrivateFolder that follows the link and narrows its
    // target, which the check after the loop looks for.
    ASSERT_EQ(chmod(target.c_str(), 0777), 0);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> prepare;
        bool usable;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"ours and private", [](const std::string& p) { mkdir(p.c_str(), 0700); }, true},
        {"ours but open",
         [](const std::string& p) {
             mkdir(p.c_str(), 0700);
             chmod(p.c_str(), 0777);
         },
         true},
        {"a link to a folder",
         [&](const std::string& p) { ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0); },
         false},
        {"a dangling link", [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/x", p.c_str()), 0); },
         false},
        {"a file", [](const std::string& p) { CScratchFolder::Write(p, "x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into the array, so the pointer difference is its index and the paths
        // run from case-0 to case-5.
        const std::string path = scratch / (std::string("case-") + std::to_string(&c - cases));
        c.prepare(path);
        const std::string folder = PrivateFolder(path);
        if (!c.usable) {
            EXPECT_EQ(folder, "");
            continue;
        }
        EXPECT_EQ(folder, path + "/");
        // For the open folder this means that 0777 was narrowed to 0700, not merely accepted.
        EXPECT_EQ(LockFolderMode(path), static_cast<mode_t>(S_IFDIR | 0700));
    }
    // The link's target was left as it was.
    EXPECT_EQ(LockFolderMode(target), static_cast<mode_t>(S_IFDIR | 0777));

    // Another user's folder (only root can make one here).
    if (getuid() == 0) {
        const std::string theirs = scratch / "theirs";
        ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
        // The mode is 0700 as in an accepted folder, so the owner is the only reason left to
        // refuse it.
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(PrivateFolder(theirs), "");
    }
}

TEST(InstanceLock, WithoutRuntimeFolderTheLockGoesToAPrivateFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before unsetenv, since the pointer from getenv need not stay valid after the
    // environment changes.
    const std::string savedValue = saved ? saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    const std::string expected = "/tmp/lumivex-" + std::to_string(getuid()) + "/";
    {
        CInstanceLock lock;
        EXPECT_TRUE(lock.Create("lumivex-lock-test"));
        EXPECT_EQ(lock.GetPath(), expected + "lumivex-lock-test.lock");
        // Without the trailing slash lstat looks at the name itself; with it, a link there would
        // be followed and pass as a folder.
        const std::string folder = expected.substr(0, expected.size() - 1);
        EXPECT_EQ(LockFolderMode(folder), static_cast<mode_t>(S_IFDIR | 0700));
        unlink(lock.GetPath().c_str());
    }
    if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

}  // namespace
