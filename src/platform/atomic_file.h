// CAtomicOutputFile: the one way this program replaces a file. The data goes into an unnamed file in
// the target's folder (O_TMPFILE), which is flushed to disk and only then given a name and renamed over
// the target, so a failed or interrupted save never leaves a partial file or destroys the old one, and a
// process killed in the middle of it (even by SIGKILL) leaves nothing behind. Where the file system has
// no unnamed files, a named temporary beside the target takes its place. A temporary's name is hidden
// and short whatever the target's name (".lumivex-", a hash of the target's name, a slot number and
// ".tmp"), and its writer holds a lock on it while it exists: a later save of the same target removes
// one that a killed process left, and never another file.
// A symbolic link stays a link: the file it names is replaced (or created, where a link points nowhere).
// Only a regular file is replaced: a folder (EISDIR), a FIFO, a device or a socket at the target
// (kNotRegularFileError) is refused and left as it is. A file this process may not write is refused
// (EACCES) rather than renamed over. The new file keeps the permissions of the file it replaces (a 0600
// file stays 0600) except the set-user-ID and set-group-ID bits; a new target gets the mode the caller
// asks for, else what the umask allows. Named temporaries still open when the process is ended by a
// signal (any whose default action ends it and that can be caught) are removed; a write beyond the
// file-size limit (SIGXFSZ) fails the save instead of killing the process.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class CAtomicOutputFile {
public:
    // Mode for a target that does not exist yet: from the umask.
    static constexpr int kUmaskMode = -1;

    CAtomicOutputFile() = default;
    ~CAtomicOutputFile();
    CAtomicOutputFile(const CAtomicOutputFile&) = delete;
    CAtomicOutputFile& operator=(const CAtomicOutputFile&) = delete;

    bool Open(const std::string& path, int newFileMode = kUmaskMode);
    FILE* File() const { return m_file; }
    bool Write(const void* data, std::size_t size);
    // Flushes to disk, closes and renames; false (and nothing replaced) when any write failed.
    bool Commit();
    // The same for a file that must not exist yet: false with EEXIST (and nothing written) when
    // another process made the target meanwhile. The file appears whole, with its content.
    bool CommitNew();
    // Closes and removes the temporary.
    void Abort();
    // For writers that need a path rather than a stream (the archive writer): closes the stream; the
    // caller writes the file at GetTempPath(), then calls Commit. For an unnamed file that path is its
    // /proc/self/fd link: it opens the file itself, which the caller must write in place. A named
    // temporary may also be replaced.
    void ReleaseStream();
    const std::string& GetTempPath() const { return m_tempPath; }
    // What the system answered (an errno value) to the call that failed Open, Write or Commit; 0 when
    // nothing failed. A caller that writes the file itself notes its own failure with NoteError.
    int GetError() const { return m_error; }
    void NoteError(int error);

private:
    bool OpenTarget(const std::string& path, int newFileMode);
    bool CommitTarget(bool replace);
    int NameUnnamed(std::string& temp, int& slot);
    bool LinkUnnamedOverTarget(bool replace);
    bool MoveTemporary(const std::string& from, bool replace);
    void CloseLock();

    std::string m_path;
    std::string m_tempPath;
    FILE* m_file = nullptr;
    int m_fd = -1;      // the unnamed file's own descriptor (-1 for a named temporary)
    int m_lockFd = -1;  // a named temporary's lock, held until it is renamed or removed
    mode_t m_mode = 0;
    int m_slot = -1;
    int m_error = 0;
};

// Writes `data` through a CAtomicOutputFile. False (and no temporary left) on failure; `error` then
// receives the system's reason (an errno value) when asked for.
bool WriteFileAtomically(const std::string& path, std::string_view data,
                         int newFileMode = CAtomicOutputFile::kUmaskMode, int* error = nullptr);

// The same for a file that must not exist yet (CommitNew): EEXIST when it does.
bool CreateFileAtomically(const std::string& path, std::string_view data,
                          int newFileMode = CAtomicOutputFile::kUmaskMode, int* error = nullptr);

// The file a save of `path` replaces: a symbolic link is followed (a chain of them too, up to the
// system's own bound, beyond which ELOOP) to the file it names, which need not exist yet. `error`
// receives an errno value on failure.
bool ResolveSaveTarget(const std::string& path, std::string& target, int* error = nullptr);

// The reason a save gives for a target that is neither a regular file nor a folder (a FIFO, a device, a
// socket); outside the range of errno values.
inline constexpr int kNotRegularFileError = 0x10000;

// Why a save may not replace `target` (links already followed), else 0 (also where there is no file
// yet): the system's answer when the name cannot be looked up (ENAMETOOLONG, EACCES, ...), EISDIR for
// a folder, kNotRegularFileError for anything else that is not a regular file, EACCES when this process
// may not write it (a save replaces only what the user could also overwrite in place).
int CheckReplaceable(const std::string& target);

// The system's words for a save's errno value, and for kNotRegularFileError.
std::string SaveErrorText(int error);

// For writers that finish a temporary of their own (the animation formats): renames `from` over the
// file `path` names, with the same rules as CAtomicOutputFile (links kept, files the user may not write
// and targets that are no regular file refused, the old file's mode kept). Where the file lies on
// another file system, its content is copied there as a stream into a save of its own. False with an
// errno value in `error` on failure; `from` is then left for the caller to remove.
bool MoveFileOverTarget(const std::string& from, const std::string& path, int* error = nullptr);

// The errno value of the last save on this thread that failed in one of the above (0 after
// ClearLastSaveError): for callers whose writer reports only success, such as the picture formats.
int LastSaveError();
void ClearLastSaveError();

// A named temporary beside the file a save of `path` replaces (links followed), for writers that make
// a file by its path (the animation formats): created empty (0600) under the hidden name described
// above with the given extension, locked while this object holds it, removed with it unless Release
// is called once it was moved onto its target.
class CSaveTemporary {
public:
    CSaveTemporary() = default;
    ~CSaveTemporary();
    CSaveTemporary(const CSaveTemporary&) = delete;
    CSaveTemporary& operator=(const CSaveTemporary&) = delete;

    // False with an errno value in GetError when no temporary could be made.
    bool Create(const std::string& path, const std::string& extension = ".tmp");
    const std::string& GetPath() const { return m_path; }
    int GetError() const { return m_error; }
    // Removes the file (when it is still this temporary's) and lets go of it.
    void Remove();
    // Lets go of the name without removing anything: the file was moved onto its target.
    void Release();
    // Closes the file but keeps its name, for when a writer has put a new file under it (whose lock it
    // would not hold anyway) and many temporaries wait for one commit (one per animation frame):
    // Remove then takes the file only while no other save holds it.
    void Unlock();

private:
    std::string m_path;
    int m_fd = -1;
    int m_slot = -1;
    int m_error = 0;
};

// Tests of the named way switch unnamed files off (on by default); it takes effect at the next Open.
void SetUnnamedTemporaryFiles(bool enabled);

// Installs the handlers that remove pending temporaries on every signal whose default action ends the
// process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, the real-time signals, the fault
// signals and the rest; each only where the signal still has its default action) and turn SIGXFSZ
// into a failed write. Done by the first Open; callable earlier.
void InstallTemporaryFileCleanup();

// Removes the temporaries of saves still in progress. Async-signal-safe: for handlers that end the
// process themselves (the crash handler).
void RemovePendingTemporaryFiles();
