// CPathParts: a path taken apart into drive, folder, name and extension (both '\' and '/' separate
// folders), the program's own path when given none, existence tests, the desktop's association query
// and names for temporary files beside a given file.
#pragma once

#include <string>
#include <string_view>

#include "platform/atomic_file.h"  // WriteFileAtomically

class CPathParts {
public:
    // An empty path stands for the running program's full path. The first "\.\" (or "/./") that is not
    // at the start is reduced to one separator.
    explicit CPathParts(const std::string& path = std::string());

    const std::string& GetPath() const { return m_path; }
    std::string GetDrive() const;                 // "C:" or ""
    std::string GetExtension() const;             // with its dot; "" when none
    std::string GetFileName() const;              // name and extension
    std::string GetName() const;                  // name without extension
    std::string GetPathWithoutExtension() const;  // drive (upper-cased), folder and name
    std::string GetFolder() const;                // drive (upper-cased) and folder, with its separator
    bool Exists() const;

    // The program the desktop opens the path with (a file or a bare extension such as ".gif"), through
    // `xdg-mime`; "" when there is none or the query fails.
    std::string GetAssociatedExecutable() const;
    // That program's display name (the Name of its .desktop entry); "" when none.
    std::string GetAssociatedAppName() const;

    // A new file in the path's folder ("./" when it has none): the first three characters of the name
    // (else "tmp"), the low 16 bits of the millisecond clock in hex, a try number 0..99 and the extension
    // (".tmp" when empty). The file is created exclusively, empty and with the mode of any new file (0666
    // less the umask), so that no other process can take the name; the caller writes or replaces it.
    // Returns the absolute path, or "" when all 100 tries name existing files or the folder is not writable.
    std::string MakeTempFileName(const std::string& extension = ".tmp") const;

private:
    void Split(std::string& drive, std::string& folder, std::string& name, std::string& ext) const;

    std::string m_path;
};

// True when a file or folder of that name exists; one trailing '\' or '/' is ignored; "" is false.
bool FileExists(const std::string& path);
// The process's current folder followed by "/".
std::string GetCurrentFolder();
// The path made absolute against the current folder, with "." and ".." steps taken out as written
// (links are not followed, so the path names what the user named). "" stays "": callers read it as
// "the current folder" themselves.
std::string AbsolutePath(const std::string& path);
// The running program's full path (from /proc/self/exe).
std::string GetProgramPath();
