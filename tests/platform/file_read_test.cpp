// Whole-file reads: only regular files, never blocking on a FIFO, never more than the limit.
#include "platform/file_read.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scratch_folder.h"

TEST(FileRead, OnlyRegularFilesWithinTheLimitAreRead) {
    CScratchFolder folder;
    CScratchFolder::Write(folder / "small.txt", "hello");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // A sparse file far larger than the limit: nothing of it may be read.
    {
        const int fd = ::open((folder / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // This is 3 GiB. The cast comes before the shift because 3 << 30 does not fit in a 32-bit
        // int.
        ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
        ::close(fd);
    }
    struct Case {
        std::string path;
        std::size_t limit;
        FileReadResult result;
    };
    // The limit is inclusive: "hello" has five bytes, so a limit of 5 reads it and a limit of 4
    // gives kTooLarge.
    const Case cases[] = {
        {folder / "small.txt", 100, FileReadResult::kOk},
        {folder / "small.txt", 5, FileReadResult::kOk},
        {folder / "small.txt", 4, FileReadResult::kTooLarge},
        {folder / "sparse", kMaxTextFileBytes, FileReadResult::kTooLarge},
        {folder / "fifo", kMaxTextFileBytes, FileReadResult::kNotRegular},  // would block in open()
        {"/dev/zero", kMaxTextFileBytes, FileReadResult::kNotRegular},       // would never end
        {folder.Path(), kMaxTextFileBytes, FileReadResult::kNotRegular},
        {folder / "missing", kMaxTextFileBytes, FileReadResult::kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        // Starts non-empty so that a failed read has to clear it; text left from before the call
        // would fail the comparison with "".
        std::string text = "left over";
        EXPECT_EQ(ReadRegularFile(c.path, c.limit, text), c.result);
        EXPECT_EQ(text, c.result == FileReadResult::kOk ? "hello" : "");
        // The stream variant must accept and refuse the same cases as the whole-file read, so a
        // null pointer goes with each result other than kOk. An opened stream belongs to the
        // caller, who closes it.
        FILE* stream = OpenRegularFileStream(c.path, c.limit);
        EXPECT_EQ(stream != nullptr, c.result == FileReadResult::kOk);
        if (stream) std::fclose(stream);
    }
    EXPECT_TRUE(IsRegularFile(folder / "small.txt"));
    EXPECT_FALSE(IsRegularFile(folder / "fifo"));
}
