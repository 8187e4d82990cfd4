// The batch run: walks the project files (or, in image mode, the image files) that match a mask,
// opens each in the preview control, applies the batch options (objects, scene, output settings),
// renders and saves the result image, and logs what it did. Headless runs log to standard output.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/batch/batch_options.h"

class CProcessLog;
class CStaticGLView;
struct CBatchFileWork;

// What happened over a run. `result` is RunBatch's own answer (1 for an empty argument list, else 0);
// the exit status of a command-line run is non-zero when any file failed or the run was cancelled.
struct CBatchOutcome {
    int result = 0;
    int files = 0;    // files worked on
    int failed = 0;   // files that failed: load, side image, refused option or path, render or write
    int written = 0;  // images written
    int refused = 0;  // options refused while parsing, and a settings file the run must not write into
    int unknown = 0;  // elements that looked like options but are none; the run did not start
    bool cancelled = false;
    // 2 (a usage error) for an unknown option; otherwise 1 when the list was empty, no file matched, any
    // file failed, an option was refused or the run was cancelled; else 0.
    int ExitStatus() const {
        if (unknown != 0) return 2;
        return (result != 0 || files == 0 || failed != 0 || refused != 0 || cancelled) ? 1 : 0;
    }
};

class CBatchRun {
public:
    CBatchRun(CStaticGLView& view, CProcessLog& log);

    // Parses args (element 0 the project or mask) and runs the batch.
    CBatchOutcome Run(const std::vector<std::string>& args);

    // The name a project goes by before it was ever saved.
    static constexpr const char* kNeverSavedName = "newproject.lvp";
    // The project the scene holds (the main window's current project path); a file with this exact
    // path is not opened again, unless it is the never-saved name and this run did not open it.
    std::string m_currentProjectPath = kNeverSavedName;
    // Template numbers of projects named without a number, for the whole program run.
    int m_templateCounter = 0;

private:
    struct CFileState;
    using CFileWork = CBatchFileWork;
    // The run: its options accepted, its folders found, its targets checked, then folder by folder.
    bool AcceptOptions(const BatchOptions& options, CBatchOutcome& outcome);
    std::string FindFolders(const std::vector<std::string>& args, BatchOptions& options, CFileState& file);
    bool RefuseTargets(const BatchOptions& options, const CFileState& file);
    void RunFolder(BatchOptions& options, CFileState& file, const std::string& folder,
                   CBatchOutcome& outcome);
    void SaveTemplateStrip(const BatchOptions& options, const CFileState& file, CBatchOutcome& outcome);
    // One file: a short sequence of stages, each a function of its own.
    void RunFile(BatchOptions& options, CFileState& file, CBatchOutcome& outcome);
    CFileWork PathsAndMacros(BatchOptions& options, const CFileState& file);
    bool OpenProject(const BatchOptions& options, CFileWork& work, CBatchOutcome& outcome);
    void StartLog(const BatchOptions& options, CFileWork& work);
    void NameFontsDrawnInOtherFaces(CFileWork& work);
    void ApplySceneSettings(const BatchOptions& options, CFileWork& work);
    void ApplyOutputSettings(const BatchOptions& options, const CFileState& file, CFileWork& work);
    void ChooseResultPath(const BatchOptions& options, const CFileState& file, CFileWork& work);
    std::string ResultName(const BatchOptions& options, const CFileWork& work);
    std::vector<std::string> InputsOfFile(const CFileState& file, const CFileWork& work);
    void NameTemplate(const BatchOptions& options, CFileWork& work);
    void RenderAndWrite(const BatchOptions& options, CFileWork& work, CBatchOutcome& outcome);
    void CountSave(int saved, CFileWork& work, CBatchOutcome& outcome);
    void AddToTemplateStrip(const BatchOptions& options, CFileState& file, CFileWork& work,
                            CBatchOutcome& outcome);
    void SaveTemplate(const BatchOptions& options, CFileWork& work, CBatchOutcome& outcome);
    // Logs an internal error raised since the file was opened; true when there was one.
    bool NoteInternalErrors(const CFileWork& work);
    bool NameLoadFailures(CFileWork& work, bool logNow);
    void Log(const std::string& block);

    CStaticGLView& m_view;
    CProcessLog& m_log;
    int m_notRenderPreview = 0;
    // Whether m_currentProjectPath is a file this run opened (not only the name the window gave).
    bool m_currentOpenedByRun = false;
    // The colour the Design page's colour button shows (0xRRGGBB), as the "auto" colours read it: it
    // follows each object the run selects, from white, the button's colour before any.
    std::uint32_t m_colourButton = 0xFFFFFF;
    // The pictures this run has written (by FileKey): a later file never replaces one.
    std::set<std::string> m_writtenResults;
    // The files the run's projects read (by FileKey): the strip of template pictures never replaces one.
    std::set<std::string> m_inputsSeen;
    // The project whose own zoom m_projectZoom is (the zoom it had before -z first changed it).
    std::string m_zoomProject;
    float m_projectZoom = 0.0f;
};

// The wildcard part of a name for a mask name (both without folder and extension): the text after the
// mask's first "*" (cut before a second "*") is searched case-insensitively in the name, and the name
// up to that place is the part; the whole name when the mask holds no "*", that text is empty, or it
// does not occur.
std::string WildcardPart(const std::string& maskName, const std::string& name);

// Whether `name` matches a shell wildcard pattern ("*" and "?"), case-sensitively.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

// The command-line batch: sets up a headless preview control, runs the batch with its log on standard
// output, SIGINT cancels after the current file; returns the process exit status.
int RunBatchFromCommandLine(const std::vector<std::string>& args);
