// Pictures named by projects, batch options or SVG hrefs may be anything: a FIFO, a device, a file far
// larger than any picture. Every reader refuses them at once instead of blocking or filling the memory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "imaging/dib.h"
#include "imaging/image_files.h"
#include "imaging/svg/svg_dib.h"
#include "support/scratch_folder.h"

TEST(HostileFiles, ReadersRefuseSpecialAndHugeFilesAtOnce) {
    CScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    CScratchFolder::Write(folder / "huge", "\x89PNG\r\n\x1a\n");
    ASSERT_EQ(::truncate((folder / "huge").c_str(), off_t(3) << 30), 0);
    for (const std::string& file : {folder / "fifo", std::string("/dev/zero"), folder / "huge"}) {
        for (const char* ext : {".png", ".jpg", ".gif", ".bmp", ".tif", ".webp", ".svg"}) {
            SCOPED_TRACE(file + " as " + ext);
            const std::string path = folder / (std::string("link") + ext);
            ::unlink(path.c_str());
            ASSERT_EQ(::symlink(file.c_str(), path.c_str()), 0);
            // In a child with an alarm: a reader that blocks on the FIFO or reads /dev/zero for ever
            // fails the test instead of hanging it.
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(20);
                int loaded = 0;
                if (std::string(ext) == ".svg") {
                    CSvgDib svg;
                    loaded = svg.LoadFile("x", path, 64, 64, 0, 1.0);
                } else {
                    CDib image;
                    loaded = LoadImageFile(image, path);
                }
                _exit(loaded == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "loaded");
        }
    }
}
