/*
 * Opens and reads files under a size limit, checking the type and size on the descriptor that is
 * then read. OpenRegularFile does the checks; the two whole-file readers share ReadInto on top of
 * it, and the stream variant wraps the same descriptor for stdio. Failures travel as a
 * FileReadResult, which FileReadResultText turns into words.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

template <class Buffer>
FileReadResult ReadInto(const std::string& path, std::size_t limit, Buffer& out) {
    out.clear();
    FileReadResult result = FileReadResult::kOk;
    const int fd = OpenRegularFile(path, limit, &result);
    if (fd < 0) return result;
    struct stat st {};
    result = ::fstat(fd, &st) == 0 ? FileReadResult::kOk : FileReadResult::kReadError;
    try {
        // The size only saves reallocations; the loop reads until end of file, however long the
        // file turns out to be.
        if (result == FileReadResult::kOk) out.reserve(static_cast<std::size_t>(st.st_size));
        char chunk[65536];
        while (result == FileReadResult::kOk) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) {
                // A signal interrupted the read before any data arrived, so it is simply repeated.
                if (errno == EINTR) continue;
                result = FileReadResult::kReadError;
                break;
            }
            // The file may grow while it is read: the limit holds for what is read, not what stat said.
            if (static_cast<std::size_t>(n) > limit - out.size()) {
                // The content held never exceeds the limit, so the subtraction above cannot wrap.
                // With a limit of 100 and 90 bytes held, a chunk of 20 is compared with 10 and
                // refused before it is appended.
                result = FileReadResult::kTooLarge;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        // Caught here so that the descriptor is still closed and the caller gets a result instead
        // of an exception.
        result = FileReadResult::kReadError;
    }
    ::close(fd);
    if (result != FileReadResult::kOk) {
        // Clearing alone would keep the capacity, so the memory of a partly read file is given
        // back as well.
        out.clear();
        out.shrink_to_fit();
    }
    return result;
}

}  // namespace

int OpenRegularFile(const std::string& path, std::size_t limit, FileReadResult* result) {
    auto fail = [&](FileReadResult why) {
        if (result) *result = why;
        return -1;
    };
    if (path.empty()) return fail(FileReadResult::kMissing);
    // Non-blocking, so that opening a FIFO without a writer returns at once; the type is checked on the
    // open descriptor, so the file cannot be swapped between the check and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(FileReadResult::kMissing);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(FileReadResult::kReadError);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(FileReadResult::kNotRegular);
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return fail(FileReadResult::kTooLarge);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Later reads should wait for data as usual; the flag was needed for the open alone.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (result) *result = FileReadResult::kOk;
    return fd;
}

FileReadResult ReadRegularFile(const std::string& path, std::size_t limit, std::string& out) {
    return ReadInto(path, limit, out);
}

FileReadResult ReadRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& out) {
    return ReadInto(path, limit, out);
}

FILE* OpenRegularFileStream(const std::string& path, std::size_t limit) {
    const int fd = OpenRegularFile(path, limit);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose() closes it; on failure it still
    // belongs to this function.
    if (!f) ::close(fd);
    return f;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* FileReadResultText(FileReadResult result) {
    switch (result) {
        case FileReadResult::kOk:
            return "read";
        case FileReadResult::kMissing:
            return "cannot be opened";
        case FileReadResult::kNotRegular:
            return "not a regular file";
        case FileReadResult::kTooLarge:
            return "too large";
        case FileReadResult::kReadError:
            return "cannot be read";
    }
    // Reached only by a value outside the enumeration.
    return "cannot be read";
}
