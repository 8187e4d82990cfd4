#include "app/batch/batch_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>

#include "app/batch/batch_file_work.h"
#include "app/batch/batch_messages.h"
#include "app/batch/batch_object_edits.h"
#include "app/batch/command_line_usage.h"
#include "document/project_keys.h"
#include "document/static_gl_view.h"
#include "engine/load_account.h"
#include "engine/model/imported_model.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_texture_file.h"
#include "engine/model_catalogue.h"
#include "engine/object_3d.h"
#include "engine/shapes/shape_dispatch.h"
#include "engine/text/font_3d.h"
#include "foundation/base64.h"
#include "foundation/data_archive.h"
#include "foundation/ini_file.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "imaging/dib.h"
#include "imaging/image_file_support.h"
#include "imaging/image_files.h"
#include "output/format_tables.h"
#include "output/image_save.h"
#include "output/process_log.h"
#include "platform/file_read.h"
#include "platform/fonts.h"
#include "platform/message_sink.h"

namespace fs = std::filesystem;

namespace {

// Whether two names reach the same file: the same file on disk (links and folder spellings resolved),
// or, for files that do not exist yet, the same normal absolute path.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    return !ea && !eb && pa == pb;
}

// A name given on the command line or found on disk, split at "/" only: on Linux a backslash is an
// ordinary character of a file name. (Paths stored in projects keep their own rules.)
struct CLocalPath {
    std::string folder;  // with its "/", or ""
    std::string name;    // without extension
    std::string ext;     // with its dot, or ""
    explicit CLocalPath(const std::string& path) {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) folder = path.substr(0, slash + 1);
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = file.rfind('.');
        name = file.substr(0, dot);
        if (dot != std::string::npos) ext = file.substr(dot);
    }
    std::string FileName() const { return name + ext; }
};

// A key by which two names of one file compare equal, also for files that do not exist yet.
std::string FileKey(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path;
    const fs::path normal = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal().string() : normal.string();
}

// Why the run must not write settings into `path` ("" when it may): it must be a settings (INI) text
// file or not exist yet. A project (an archive, or project text with its own [Scene]), a picture, any
// other binary file, a folder or a device is refused.
std::string SettingsFileProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::string();  // a new file; a bad folder fails its save
    if (S_ISDIR(status.st_mode)) return BatchMessage("batchtargetfolder", "it is a folder");
    const std::string notText = BatchMessage("batchtargetnotini", "it is no settings (INI) text file");
    std::string text;
    if (!S_ISREG(status.st_mode) || ReadRegularFile(path, kMaxTextFileBytes, text) != FileReadResult::kOk)
        return notText;
    const int problem = TemplateCollectionProblem(text);
    return problem == 0 ? std::string() : CollectionProblem(problem);
}

// Why a picture of the run must not replace the file at `path` ("" when it may): a project (an archive
// or project text), a template collection or another data archive is never replaced by a picture. A
// link is followed: what counts is the file it names. A picture there is the previous result.
std::string ResultTargetProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::string();
    const std::string project = BatchMessage("batchtargetproject", "it is a project");
    {
        const CDataArchive archive(path, 0);
        if (archive.IsOpen() && !archive.HasError())
            return archive.FindEntry("project.ini")
                       ? project
                       : BatchMessage("batchtargetarchive", "it is a Lumivex data archive");
    }
    std::string text;
    if (ReadRegularFile(path, kMaxTextFileBytes, text) != FileReadResult::kOk || !IsIniSettingsText(text))
        return std::string();
    if (TemplateCollectionProblem(text) == kTemplateTargetIsProject) return project;
    CIniFile ini;
    ini.Parse(text.data(), text.size(), true, false);
    for (const auto& [name, section] : ini.GetSections())
        if (LowerAscii(name).rfind("scene_", 0) == 0)
            return BatchMessage("batchtargetcollection", "it is a template collection");
    return std::string();
}

// Whether `target` is a file the run reads: the project of image mode, a file the mask matches in one
// of the folders the run lists, or a side image named by an option.
bool IsInputOfRun(const std::string& target, const BatchOptions& options, const std::string& imageModeProject,
                  const std::vector<std::string>& folders, const std::string& maskFile) {
    const std::string key = FileKey(target);
    if (!imageModeProject.empty() && FileKey(imageModeProject) == key) return true;
    const CLocalPath parts(target);
    const std::string folderKey = FileKey(parts.folder.empty() ? GetCurrentFolder() : parts.folder);
    if (MatchesWildcard(maskFile, parts.FileName()))
        for (const std::string& folder : folders)
            if (FileKey(folder) == folderKey) return true;
    for (const auto& slot : options.sideImages)
        for (const std::string& value : slot)
            if (!value.empty() && FileKey(value) == key) return true;
    return false;
}

// Why LoadProject did not open a project, by its answer, in words for the log (the loader's own box
// says it on standard error only).
std::string ProjectOpenProblem(int code, const std::string& path) {
    switch (code) {
        case 1:
            return BatchMessage("batchopenrender", "the render of the previous project could not be stopped");
        case 2: {
            std::string archive, member;
            const std::string file = SplitArchivePath(path, archive, member) ? archive : path;
            std::error_code ec;
            if (!fs::exists(file, ec)) return BatchMessage("batchopennotfound", "the file was not found");
            if (IsReadDenied(file)) return BatchMessage("loadpermissiondenied", "Permission denied");
            return BatchMessage("batchopennotproject", "the file is damaged or is no Lumivex project");
        }
        case 3:
            return BatchMessage("batchopennewertype", "it uses a model type of a newer version");
        case 4:
            return BatchMessage("batchopenoldsize",
                                "it uses an old model size that names no catalogue model");
        case 5:
            return BatchMessage("batchopenmissingtype", "it uses a model type missing from the catalogue");
        case 6:
            return BatchMessage("batchopentoolarge",
                                "it is damaged (counts out of range) or needs more memory than there is");
        case 7:
            return BatchMessage("batchopennoglmemory", "its texts need more graphics memory than there is");
        default:
            return BatchMessage("batchopenunknown", "the file could not be read");
    }
}

// Why the strip of template pictures must not be written to `path` ("" when it may): a file the run
// reads, or a file there that is no PNG picture (a strip of an earlier run is one).
std::string StripTargetProblem(const std::string& path, bool inputOfRun) {
    if (inputOfRun) return BatchMessage("batchtargetinput", "it is an input of this run");
    // A link is followed, as every save follows it: what counts is the file it names (none yet, where
    // it points nowhere).
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::string();
    if (S_ISDIR(status.st_mode)) return BatchMessage("batchtargetfolder", "it is a folder");
    char head[8] = {};
    std::ifstream in;
    if (S_ISREG(status.st_mode)) in.open(path, std::ios::binary);
    if (!in.read(head, sizeof head) || std::memcmp(head, "\x89PNG\r\n\x1a\n", sizeof head) != 0)
        return BatchMessage("batchtargetnotstrip", "a file that is no PNG picture is there");
    return std::string();
}

}  // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string WildcardPart(const std::string& maskName, const std::string& name) {
    const size_t star = maskName.find('*');
    if (star == std::string::npos) return name;
    std::string after = maskName.substr(star + 1);
    if (const size_t second = after.find('*'); second != std::string::npos) after.resize(second);
    if (after.empty()) return name;
    const size_t at = LowerAscii(name).find(LowerAscii(after));
    return at == std::string::npos ? name : name.substr(0, at);
}

// ---- the run ------------------------------------------------------------------------------------------

struct CBatchRun::CFileState {
    std::string folder;     // the folder being listed, with its separator
    std::string foundName;  // the file found there
    bool imageMode = false;
    std::string maskName;   // the mask's name without folder and extension
    std::string maskFile;   // the mask's name with its extension, which the files of each folder match
    std::vector<std::string> folders;  // every folder the run lists, in order
    std::vector<std::string> listed;   // every file of the folder that the mask matched
    std::string projectArg;  // element 0 of the argument list
    // Per folder.
    CDib* strip = nullptr;
    bool* folderTransparent = nullptr;

    // The project of image mode, which the run reads; "" otherwise.
    std::string ImageModeProject() const { return imageMode ? projectArg : std::string(); }
};

namespace {

// Turns the preview's automatic rendering off for a run, and back to what it was when the run ends.
class CAutoPreviewOff {
public:
    explicit CAutoPreviewOff(CStaticGLView& view) : m_view(view), m_saved(view.m_autoPreview) {
        m_view.m_autoPreview = 0;
    }
    ~CAutoPreviewOff() { m_view.m_autoPreview = m_saved; }
    CAutoPreviewOff(const CAutoPreviewOff&) = delete;
    CAutoPreviewOff& operator=(const CAutoPreviewOff&) = delete;

private:
    CStaticGLView& m_view;
    const int m_saved;
};

// Adds the folders below the first of `folders` (the mask's, with its separator), breadth first and each
// level by name; symbolic links to folders are never followed.
void AddFoldersBelow(std::vector<std::string>& folders) {
    for (size_t f = 0; f < folders.size() && folders.size() < 100000; ++f) {
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(folders[f], ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            if (it->is_symlink(sec)) continue;
            if (it->is_directory(sec)) names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) folders.push_back(folders[f] + name + "/");
    }
}

// The files of `folder` (not its folders) whose names match the mask, by name.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& maskFile) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_directory(sec)) continue;
        const std::string name = it->path().filename().string();
        if (MatchesWildcard(maskFile, name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

CBatchRun::CBatchRun(CStaticGLView& view, CProcessLog& log) : m_view(view), m_log(log) {}

void CBatchRun::Log(const std::string& block) { m_log.AppendBlock(block); }

CBatchOutcome CBatchRun::Run(const std::vector<std::string>& args) {
    CBatchOutcome outcome;
    if (args.empty()) {
        outcome.result = 1;
        return outcome;
    }
    const CAutoPreviewOff previewOff(m_view);
    BatchOptions options = ParseBatchOptions(args);
    if (!AcceptOptions(options, outcome)) return outcome;
    m_notRenderPreview = options.noPreviewRender ? 1 : 0;
    CFileState file;
    const std::string mask = FindFolders(args, options, file);
    if (RefuseTargets(options, file)) {
        ++outcome.refused;
        return outcome;
    }
    m_writtenResults.clear();
    m_inputsSeen.clear();
    for (const std::string& folder : file.folders) {
        RunFolder(options, file, folder, outcome);
        if (m_log.cancelled.load()) {
            if (&folder != &file.folders.back()) outcome.cancelled = true;
            break;
        }
    }
    if (outcome.files == 0) Log(BatchMessageWith("batchnofile", "No file matches %s", {mask}));
    if (outcome.cancelled) Log(BatchMessage("batchlogcancelled", "Cancelled"));
    return outcome;
}

bool CBatchRun::AcceptOptions(const BatchOptions& options, CBatchOutcome& outcome) {
    for (const std::string& line : options.refusals) Log(line);
    outcome.refused = static_cast<int>(options.refusals.size());
    // A mistyped option is no run with some options left out: nothing is opened or written.
    if (options.unknownOptions.empty()) return true;
    for (const std::string& element : options.unknownOptions)
        Log(FormatStringInText(BatchMessage("unknownoption", "Unknown option %s"), element));
    outcome.unknown = static_cast<int>(options.unknownOptions.size());
    return false;
}

std::string CBatchRun::FindFolders(const std::vector<std::string>& args, BatchOptions& options,
                                   CFileState& file) {
    file.projectArg = args[0];
    std::string mask = args[0];
    if (options.wildcardSlot >= 0) {
        file.imageMode = true;
        auto& entry = options.sideImages[static_cast<size_t>(options.wildcardSlot)]
                                        [static_cast<size_t>(options.wildcardObject)];
        mask = entry;
        entry.clear();
    }
    const CLocalPath maskParts(mask);
    file.maskName = maskParts.name;
    file.maskFile = maskParts.FileName();
    file.folders.push_back(maskParts.folder.empty() ? GetCurrentFolder() : maskParts.folder);
    if (!options.templateIniPath.empty() && CLocalPath(options.templateIniPath).folder.empty())
        options.templateIniPath = file.folders[0] + options.templateIniPath;
    if (options.recursive && mask.find('*') != std::string::npos) AddFoldersBelow(file.folders);
    return mask;
}

bool CBatchRun::RefuseTargets(const BatchOptions& options, const CFileState& file) {
    // The files besides the pictures that the run writes into are checked before anything is rendered:
    // a project, a picture or any other file that is no settings text is never taken for one.
    bool refusedTarget = false;
    for (const auto& [option, target] :
         {std::pair<const char*, const std::string*>{"-savetemplates", &options.templateIniPath},
          {"-savetemplatesimagetoini", &options.templateImageIniPath}}) {
        if (target->empty()) continue;
        std::string why = SettingsFileProblem(*target);
        if (why.empty() &&
            IsInputOfRun(*target, options, file.ImageModeProject(), file.folders, file.maskFile))
            why = BatchMessage("batchtargetinput", "it is an input of this run");
        if (why.empty()) continue;
        Log(BatchMessageWith("batchrefusedtarget", "Refused %s %s: %s", {option, *target, why}));
        refusedTarget = true;
    }
    // Template options that could write nothing are refused for the run, with the reason.
    if (options.saveTemplatesOnly && options.templateIniPath.empty() && !options.saveTemplateImages) {
        Log(BatchMessage(
            "batchtemplatesonlyalone",
            "Refused -savetemplatesonly: no -savetemplates or -savetemplatesimage says what to save"));
        refusedTarget = true;
    }
    if (options.saveTemplateImages && options.height <= 0) {
        Log(BatchMessage("batchstripwithoutheight",
                         "Refused -savetemplatesimage: the template image's cell size is the picture height, "
                         "and no -imageheight is given"));
        refusedTarget = true;
    }
    return refusedTarget;
}

void CBatchRun::RunFolder(BatchOptions& options, CFileState& file, const std::string& folder,
                          CBatchOutcome& outcome) {
    CDib strip;
    bool folderTransparent = false;
    file.folder = folder;
    file.strip = &strip;
    file.folderTransparent = &folderTransparent;
    const std::vector<std::string> names = MatchingFiles(folder, file.maskFile);
    file.listed = names;
    for (size_t k = 0; k < names.size(); ++k) {
        file.foundName = names[k];
        RunFile(options, file, outcome);
        m_view.SetModified(0, 1);
        if (m_log.cancelled.load()) {
            // Cancelled only when something is really left undone: an interrupt during the last
            // file's save lets that save finish, and the run is then complete.
            if (k + 1 < names.size()) outcome.cancelled = true;
            break;
        }
    }
    if (options.saveTemplateImages && strip.IsValid()) SaveTemplateStrip(options, file, outcome);
    file.strip = nullptr;
    file.folderTransparent = nullptr;
}

void CBatchRun::SaveTemplateStrip(const BatchOptions& options, const CFileState& file,
                                  CBatchOutcome& outcome) {
    const std::string& folder = file.folder;
    const std::string folderName = fs::path(folder).parent_path().filename().string();
    const std::string stripPath = folder + "templ" + folderName + ".png";
    ClearLastSaveError();
    const bool input = m_inputsSeen.count(FileKey(stripPath)) != 0 ||
                       IsInputOfRun(stripPath, options, file.ImageModeProject(), file.folders, file.maskFile);
    const std::string why = StripTargetProblem(stripPath, input);
    if (!why.empty()) {
        Log(BatchMessageWith("batchrefusedstrip", "Refused the template image %s: %s", {stripPath, why}));
        ++outcome.failed;
        return;
    }
    if (!file.strip->SavePng(stripPath, *file.folderTransparent ? 32 : 24, 0)) {
        Log(ImageNotSavedLine(stripPath));
        ++outcome.failed;
        return;
    }
    Log(BatchMessageWith("batchstripsaved", "Template image: %s", {stripPath}));
    if (options.templateImageIniPath.empty()) return;
    std::string bytes;
    ReadRegularFile(stripPath, kMaxImageFileBytes, bytes);
    // One locked update: other runs may write into the same file at the same moment.
    const std::string value = Base64Encode(bytes.data(), bytes.size());
    int error = 0;
    if (!UpdateIniFileLocked(
            options.templateImageIniPath,
            [&](CIniFile& ini) { return ini.SetString("Models", options.templateImageKey, value); }, &error,
            TemplateCollectionProblem)) {
        Log(BatchMessageWith("batchstripininotsaved", "Could not write %s: %s",
                             {options.templateImageIniPath, CollectionProblem(error)}));
        ++outcome.failed;
    } else {
        Log(BatchMessageWith("batchstripinisaved", "Template image into %s, key %s",
                             {FileKey(options.templateImageIniPath), options.templateImageKey}));
    }
}

// Names in the file's log what the load account holds and the log has not named yet; the file then
// fails. Answers whether there was anything.
bool CBatchRun::NameLoadFailures(CFileWork& work, bool logNow) {
    std::string lines;
    const auto& entries = g_LoadAccount.Entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!work.accountNamed.insert(k).second) continue;
        lines += "\r\n" + LoadFailureLine(entries[k]);
    }
    if (lines.empty()) return false;
    work.error = true;
    // The scene keeps what did not load: the next file of the same project opens it again.
    m_currentProjectPath.clear();
    const std::string heading = BatchMessage("batchnotloaded", "Could not load what the project names:");
    if (logNow)
        Log(work.projectPath + "\r\n" + heading + lines);
    else
        work.log += "\r\n" + heading + lines;
    return true;
}

void CBatchRun::RunFile(BatchOptions& o, CFileState& file, CBatchOutcome& outcome) {
    ++outcome.files;
    CFileWork work = PathsAndMacros(o, file);
    if (!OpenProject(o, work, outcome)) return;
    StartLog(o, work);
    EditBatchObjects(m_view, o, work, m_colourButton);
    if (!work.error && !work.refusedOption) {
        ApplySceneSettings(o, work);
        ApplyOutputSettings(o, file, work);
    }
    NameFontsDrawnInOtherFaces(work);
    // Options such as -s load pictures after the project was opened.
    NameLoadFailures(work, false);
    // The preview is rendered before saving unless every project so far had a custom size and a
    // transparent background.
    if (!m_view.m_imageCustomSize || !m_view.IsBackgroundTransparent()) m_notRenderPreview = 0;
    NameTemplate(o, work);
    Log(work.log);
    m_view.RequestRender(0);
    const int failedBefore = outcome.failed;
    RenderAndWrite(o, work, outcome);
    // A file that failed writes nothing: its template and its cell of the strip neither.
    if (outcome.failed == failedBefore) AddToTemplateStrip(o, file, work, outcome);
    if (outcome.failed == failedBefore) SaveTemplate(o, work, outcome);
    // A run asked for templates only, that saved none for this file, made nothing of it.
    const bool templatesAsked = !o.templateIniPath.empty() || o.saveTemplateImages;
    if (o.saveTemplatesOnly && templatesAsked && !work.templateSaved && outcome.failed == failedBefore) {
        Log(BatchMessageWith(
            "batchnotemplatesaved",
            "%s: no template was saved for it, and only templates were asked for: nothing is written "
            "for this file",
            {work.projectPath}));
        ++outcome.failed;
    }
}

// A font the project names that is not installed is drawn in another face, and letters whose font has
// no name (an empty name in the font table, or no table) in the default one: said in the file's log,
// not failed.
void CBatchRun::NameFontsDrawnInOtherFaces(CFileWork& work) {
    std::set<std::pair<std::string, std::string>> faces;
    for (int k = 0; k < m_view.GetScene().GetObjectCount(); ++k) {
        const C3DObject* object = m_view.GetObject(k);
        if (!object || object->m_type != C3DObject::kTextType) continue;
        for (const C3DFont& font : object->m_fonts) {
            const CFontFace* face = Get3DFontFace(font);
            if (!face || (face->GetMatch().exactFamily && !font.m_faceName.empty())) continue;
            if (!faces.emplace(font.m_faceName, face->GetMatch().family).second) continue;
            if (font.m_faceName.empty())
                work.AddLine(BatchMessageWith("batchnofontnamedrawnin",
                                              "Letters whose font has no name are drawn in \"%s\"",
                                              {face->GetMatch().family}));
            else
                work.AddLine(BatchMessageWith("batchfontdrawnin",
                                              "Font \"%s\" is not installed: drawn in \"%s\"",
                                              {font.m_faceName, face->GetMatch().family}));
        }
    }
}

CBatchRun::CFileWork CBatchRun::PathsAndMacros(BatchOptions& o, const CFileState& file) {
    CFileWork work;
    work.projectPath = file.folder + file.foundName;
    if (file.imageMode) {
        work.projectPath = file.projectArg;
        work.imagePath = file.folder + file.foundName;
        o.sideImages[static_cast<size_t>(o.wildcardSlot)][static_cast<size_t>(o.wildcardObject)] =
            work.imagePath;
    }
    const CLocalPath project(work.projectPath);
    work.projectFolder = project.folder.empty() ? GetCurrentFolder() : project.folder;
    work.projectName = project.name;
    const std::string& folder = work.projectFolder;
    const std::string& name = work.projectName;
    work.macros = {
        {"{PROJECT_PATH_WILDCARD}", folder + (file.imageMode ? name : WildcardPart(file.maskName, name))},
        {"{PROJECT_PATH_FILE}", folder + name},
        {"{PROJECT_WILDCARD}", file.imageMode ? name : WildcardPart(file.maskName, name)},
        {"{PROJECT_PATH}", folder},
        {"{PROJECT_FILE}", name},
    };
    if (file.imageMode) {
        const CLocalPath image(work.imagePath);
        const std::string imageFolder = image.folder.empty() ? GetCurrentFolder() : image.folder;
        const std::string wildcard = WildcardPart(file.maskName, image.name);
        work.macros.insert(work.macros.end(), {{"{IMAGE_PATH_WILDCARD}", imageFolder + wildcard},
                                               {"{IMAGE_PATH_FILE}", imageFolder + image.name},
                                               {"{IMAGE_WILDCARD}", wildcard},
                                               {"{IMAGE_PATH}", imageFolder},
                                               {"{IMAGE_FILE}", image.name},
                                               {"{IMAGE_EXT}", image.ext}});
    }
    return work;
}

bool CBatchRun::OpenProject(const BatchOptions& o, CFileWork& work, CBatchOutcome& outcome) {
    const std::string& projectPath = work.projectPath;
    work.internalErrorsBefore = InternalErrorCount();
    work.fontsNotMadeBefore = FontsNotMadeCount();
    // The scene is taken as it is only when everything it names was loaded: a stand-in drawn in place of
    // what the window (or an earlier file) could not load is not the project, so the file is read again.
    const bool sceneWhole = g_LoadAccount.Empty();
    // A project kept open for the next file of image mode opened without a failure: what this file
    // cannot load is its own.
    g_LoadAccount.Clear();
    // A draw refused for want of memory fails this file only.
    m_view.GetScene().ClearDrawRefused();
    // The name a never-saved project goes by (the window's unsaved scene) never hides a real file of
    // that name: such a file is opened.
    std::error_code ec;
    if (sceneWhole && projectPath == m_currentProjectPath &&
        (m_currentOpenedByRun || projectPath != kNeverSavedName || !fs::exists(projectPath, ec)))
        return true;
    m_currentOpenedByRun = false;
    int loaded = 0;
    try {
        loaded = m_view.LoadProject(projectPath, "", 0, 0, o.ignoreSideImages ? 0 : 1);
    } catch (const std::bad_alloc&) {
        // A project that needs more memory than there is fails like one whose counts are too large.
        LogLine(BatchMessageWith("batchnomemoryopen", "Not enough memory to open %s", {projectPath}));
        loaded = 6;
    }
    if (loaded == 0 && m_view.GetScene().WasDrawRefused()) {
        LogLine(BatchMessageWith("batchnomemoryrender", "Not enough memory to render %s", {projectPath}));
        loaded = 6;
    }
    if (loaded != 0) {
        // The scene may hold the previous project: nothing of it is saved under this name.
        m_currentProjectPath.clear();
        // Counts beyond their limits are named with the limit.
        const std::string problem =
            loaded == 6 && !m_view.GetLoadRefusal().empty()
                ? BatchMessageWith("batchopencountlimit", "it is damaged (counts out of range): %s",
                                   {m_view.GetLoadRefusal()})
                : ProjectOpenProblem(loaded, projectPath);
        Log(projectPath + "\r\n" +
            BatchMessageWith("batchopenfailed", "Could not open the project (code %s): %s",
                             {std::to_string(loaded), problem}));
        ++outcome.failed;
        return false;
    }
    if (!g_LoadAccount.Empty()) {
        // Something the project names could not be loaded: what would be written is not the project.
        m_currentProjectPath.clear();
        std::string text =
            projectPath + "\r\n" + BatchMessage("batchnotloaded", "Could not load what the project names:");
        for (const CLoadFailure& entry : g_LoadAccount.Entries()) text += "\r\n" + LoadFailureLine(entry);
        Log(text);
        ++outcome.failed;
        return false;
    }
    m_currentProjectPath = projectPath;
    m_currentOpenedByRun = true;
    return true;
}

void CBatchRun::StartLog(const BatchOptions& o, CFileWork& work) {
    work.log = work.projectPath + "\r\n";
    // A refused option would leave the picture made with an earlier setting: the file fails and
    // nothing is written under its name.
    work.refusedOption = !o.refusals.empty();
    if (work.refusedOption)
        work.AddLine(BatchMessage("batchnotwrittenrefused", "Not written: an option of the run was refused"));
}

void CBatchRun::ApplySceneSettings(const BatchOptions& o, CFileWork& work) {
    CPellanorView& scene = m_view.GetScene();
    if (work.changed && o.shadow != 0) {
        scene.UpdateShadowGradient();
        m_view.RecomputeShadowTexture();
    }
    scene.SetCurrentObject(0);
    if (o.shadow >= 0) m_view.SetShadowType(o.shadow == 1 ? 1 : 0, 0);
    if (o.reflection >= 0) m_view.SetReflectionEnabled(o.reflection, 0);
    if (o.backgroundGiven) {
        if (o.background != 0)
            m_view.SetBackgroundColor(o.background, 0);
        else
            m_view.SetTransparentBackground(1, 0);
    }
    if (o.zoom > 0) {
        // A picture of custom size is the preview's content fitted to that size, so a zoom alone would
        // be fitted away: it is framed at the project's own zoom and drawn at this one. In image mode
        // the project stays open with this zoom, so its own is the one it was opened with.
        if (m_zoomProject != work.projectPath) {
            m_zoomProject = work.projectPath;
            m_projectZoom = m_view.GetZoom();
        }
        work.framingZoom = m_projectZoom;
        m_view.SetZoom(static_cast<float>(o.zoom), 0);
        work.AddLine(BatchMessage("zoom", "Zoom") + ": " + o.zoomText);
    }
}

void CBatchRun::ApplyOutputSettings(const BatchOptions& o, const CFileState& file, CFileWork& work) {
    if (o.formatId != -1) m_view.SetImageFormat(o.formatId);
    if (o.quality != 0) {
        if (m_view.m_imageFormat == 1) m_view.SetImageJpegQuality(o.quality);
        if (m_view.m_imageFormat == 4) m_view.SetImageWebpQuality(o.quality);
        if (m_view.m_imageFormat == 2) m_view.SetImageGifErrorDiffusion(o.quality >= 50 ? 1 : 0);
    }
    if (o.centerScene != -1) m_view.SetImageCenterScene(o.centerScene);
    if (o.dpi != 0) m_view.SetImageDpi(o.dpi);
    if (o.marginX1 != BatchOptions::kKeepMargin) m_view.SetImageMarginX1(o.marginX1);
    if (o.marginY1 != BatchOptions::kKeepMargin) m_view.SetImageMarginY1(o.marginY1);
    if (o.marginX2 != BatchOptions::kKeepMargin) m_view.SetImageMarginX2(o.marginX2);
    if (o.marginY2 != BatchOptions::kKeepMargin) m_view.SetImageMarginY2(o.marginY2);
    const int w0 = m_view.m_imageWidth, h0 = m_view.m_imageHeight;
    int keep = o.keepProportion;
    if (keep != -1)
        m_view.SetImageKeepProportion(keep);
    else if (o.width > 0 && o.height > 0)
        m_view.SetImageKeepProportion(0);
    if (o.width > 0 || o.height > 0) m_view.SetImageKeepProportionSize(o.width > 0 ? 0 : 1);
    if (o.width > 0)
        m_view.SetImageWidth(o.width +
                             (o.sizeIncludesMargin ? 0 : m_view.m_imageMarginX1 + m_view.m_imageMarginX2));
    if (o.height > 0)
        m_view.SetImageHeight(o.height +
                              (o.sizeIncludesMargin ? 0 : m_view.m_imageMarginY1 + m_view.m_imageMarginY2));
    if (o.width > 0 || o.height > 0)
        m_view.SetImageCustomSize(1);
    else if (o.previewSize)
        m_view.SetImageCustomSize(0);
    if (o.keepSizeMarginProportion) {
        // A size noted as 0 cannot scale a margin: those margins stay as they are.
        const long long w1 = m_view.m_imageWidth, h1 = m_view.m_imageHeight;
        auto scale = [](int margin, long long now, int before) {
            return before != 0 ? static_cast<int>(margin * now / before) : margin;
        };
        if (o.marginX1 == BatchOptions::kKeepMargin)
            m_view.SetImageMarginX1(scale(m_view.m_imageMarginX1, w1, w0));
        if (o.marginX2 == BatchOptions::kKeepMargin)
            m_view.SetImageMarginX2(scale(m_view.m_imageMarginX2, w1, w0));
        if (o.marginY1 == BatchOptions::kKeepMargin)
            m_view.SetImageMarginY1(scale(m_view.m_imageMarginY1, h1, h0));
        if (o.marginY2 == BatchOptions::kKeepMargin)
            m_view.SetImageMarginY2(scale(m_view.m_imageMarginY2, h1, h0));
    }
    // A size that holds its margins is checked against the margins of this project: its inner part
    // must fit the renderer.
    if (o.sizeIncludesMargin) {
        const int innerW = o.width - m_view.m_imageMarginX1 - m_view.m_imageMarginX2;
        const int innerH = o.height - m_view.m_imageMarginY1 - m_view.m_imageMarginY2;
        auto refuseInner = [&](const char* option, int size, int inner) {
            if (size <= 0 || inner <= kMaxInnerImageSide) return;
            work.AddLine(FillValues(
                BatchMessage("batchinnertoolarge",
                             "Refused %s %s: %s pixels inside the margins, more than %s"),
                {option, std::to_string(size), std::to_string(inner), std::to_string(kMaxInnerImageSide)}));
            work.refusedSize = true;
        };
        refuseInner("-imagewidth", o.width, innerW);
        refuseInner("-imageheight", o.height, innerH);
    }
    if (m_view.IsBackgroundTransparent() && file.folderTransparent) *file.folderTransparent = true;
    ChooseResultPath(o, file, work);
    if (work.refusedPath) return;
    const int format = m_view.m_imageFormat;
    // Settings the format does not store are said, not passed over.
    const char* const formatNames[] = {"PNG", "JPEG", "GIF", "BMP", "WebP"};
    const std::string formatName = format >= 0 && format < 5 ? formatNames[format] : "?";
    if (o.quality != 0 && (format == 0 || format == 3))
        work.AddLine(BatchMessageWith("batchqualityunused",
                                      "-iq %s: a %s picture has no quality setting; it is not used",
                                      {std::to_string(o.quality), formatName}));
    if (o.dpi != 0 && (format == 2 || format == 4))
        work.AddLine(BatchMessageWith("batchdpiunused",
                                      "-id %s: a %s picture stores no resolution; it is not used",
                                      {std::to_string(o.dpi), formatName}));
    // JPEG has no transparency: the picture is laid onto the background colour, which the log says.
    if (m_view.IsBackgroundTransparent() && format == 1)
        work.AddLine(BatchMessageWith(
            "batchjpegnotransparency",
            "The background is transparent, but a JPEG picture cannot be: it is written on the "
            "background colour %s",
            {ColourHex(m_view.GetBackgroundColor())}));
}

void CBatchRun::ChooseResultPath(const BatchOptions& o, const CFileState& file, CFileWork& work) {
    const std::string result = ResultName(o, work);
    m_view.SetImageFileName(result);
    // Only a picture that is made is logged: templates alone make none.
    if (!o.saveTemplatesOnly) work.AddLine(BatchMessage("resultimage", "Result image") + ": " + result);

    // The result replaces a file, so only one that is a picture of a format written: a name no writer
    // makes is refused, as is any file the run reads (a project, a side image, the picture of image
    // mode). The format option is the caller's choice and wins; without it the extension decides.
    const CLocalPath resultParts(result);
    const int extensionFormat = ImageFormatIdFromFileName(result);
    if (resultParts.name.empty()) {
        work.AddLine(BatchMessageWith("batchrefusednoname",
                                      "Refused: %s: the result has no name, only an extension", {result}));
        work.refusedPath = true;
        return;
    }
    // A format given by -if wins over the extension, which then only names the file.
    if (extensionFormat < 0 && o.formatId == -1) {
        work.AddLine(BatchMessageWith("batchrefusedext",
                                      "Refused: %s: no image format is written with the extension \"%s\"",
                                      {result, resultParts.ext}));
        work.refusedPath = true;
        return;
    }
    const int format = o.formatId != -1 ? o.formatId : extensionFormat;
    if (format != m_view.m_imageFormat) m_view.SetImageFormat(format);
    const std::vector<std::string> inputs = InputsOfFile(file, work);
    for (const std::string& input : inputs)
        if (!input.empty()) m_inputsSeen.insert(FileKey(input));
    for (const std::string& input : inputs) {
        if (!input.empty() && SameFile(result, input)) {
            work.AddLine(
                BatchMessageWith("batchrefusedinput", "Refused: %s is an input of this run", {result}));
            work.refusedPath = true;
            return;
        }
    }
    if (const std::string why = ResultTargetProblem(result); !why.empty()) {
        work.AddLine(BatchMessageWith("batchrefusedresult", "Refused: %s: %s", {result, why}));
        work.refusedPath = true;
        return;
    }
    // Two projects of one run never share a result: the later one would replace the earlier's picture.
    if (m_writtenResults.count(FileKey(result)) != 0) {
        work.AddLine(
            BatchMessageWith("batchrefusedsameresult",
                             "Refused: %s was already written by this run for another file; name the results "
                             "with the macros, as -res \"{PROJECT_PATH}{PROJECT_FILE}_out\"",
                             {result}));
        work.refusedPath = true;
    }
}

// The name the file's picture is written under: -res with its macros filled, or the name the project
// stores (beside the project when it stores none), with the extension of the format asked for.
std::string CBatchRun::ResultName(const BatchOptions& o, const CFileWork& work) {
    // The stored name; a project without one saves beside itself.
    std::string stored = m_view.m_imageFileName;
    const std::string formatExt(
        ImageFormatList[static_cast<size_t>(ImageFormatRowFromId(m_view.m_imageFormat))].extension);
    if (stored.empty())
        stored = work.projectFolder + work.projectName + formatExt;
    else if (CPathParts(stored).GetFolder().empty())
        stored = work.projectFolder + stored;
    std::string result;
    if (!o.resultPath.empty()) {
        std::string ext = CLocalPath(o.resultPath).ext;
        if (ext.empty()) ext = o.formatId != -1 ? formatExt : CPathParts(stored).GetExtension();
        const CPathParts storedParts(stored);
        result = o.resultPath;
        ReplaceAll(result, "{RESULT_PATH_FILE}", storedParts.GetPathWithoutExtension());
        ReplaceAll(result, "{RESULT_PATH}", storedParts.GetFolder());
        ReplaceAll(result, "{RESULT_FILE}", storedParts.GetName());
        ReplaceAll(result, "{RESULT_EXT}", ext);
        result = work.Expand(result);
        // A folder takes the project's own result name inside it; never a name that is only an extension.
        std::error_code ec;
        if (!result.empty() && (result.back() == '/' || fs::is_directory(result, ec))) {
            if (result.back() != '/') result += '/';
            result += storedParts.GetName();
        }
        if (CLocalPath(result).ext.empty()) result += ext;
    } else {
        result = o.formatId != -1 ? ChangeFileExtension(stored, formatExt) : stored;
    }
    return result;
}

// Every file the picture of this file must not replace: the project, the files the run lists beside it,
// the picture of image mode, and what the scene reads (background, side images, textures, imported
// models and their pictures); an entry may be empty.
std::vector<std::string> CBatchRun::InputsOfFile(const CFileState& file, const CFileWork& work) {
    CPellanorView& scene = m_view.GetScene();
    std::vector<std::string> inputs = {work.projectPath, m_view.GetBackgroundImagePath()};
    if (file.imageMode) inputs.push_back(work.imagePath);
    for (const std::string& name : file.listed) inputs.push_back(file.folder + name);
    for (int k = 0; k < scene.GetObjectCount(); ++k) {
        for (int side : kModelSideIds) inputs.push_back(m_view.GetSideImagePath(side, k));
        const C3DObject* object = m_view.GetObject(k);
        if (!object) continue;
        for (const CTextureSlot& slot : object->m_inlineTextures) inputs.push_back(slot.m_spec);
        if (object->m_type != C3DObject::kImportedModelType) continue;
        // An imported model's file and the pictures its materials name beside it (embedded ones and
        // those inside an archive are no files the result could replace).
        inputs.push_back(object->m_customModelPath);
        if (GetCustomModelRefCount(object->m_customModelPath) < 0) continue;
        const CModel* model = GetCachedModel(AcquireCustomModel(object->m_customModelPath, false));
        if (!model || model->m_archiveMode) continue;
        for (const CModelTexture& texture : model->m_textures) {
            if (texture.m_path.empty() || texture.m_path[0] == '*') continue;
            inputs.push_back(ResolveModelTexturePath(model->m_directory, false, texture.m_path));
            if (texture.m_path.find('\\') != std::string::npos) {
                std::string slashed = texture.m_path;
                std::replace(slashed.begin(), slashed.end(), '\\', '/');
                inputs.push_back(ResolveModelTexturePath(model->m_directory, false, slashed));
            }
        }
    }
    return inputs;
}

void CBatchRun::NameTemplate(const BatchOptions& o, CFileWork& work) {
    // A template's name is the project's name up to its first blank: "_12 Gold" is template "_12",
    // number 12 (the text after its last "_"); "12 Gold" gives the strip's cell 12 too.
    const std::string& projectName = work.projectName;
    const size_t blank = projectName.find(' ');
    const bool named = blank != std::string::npos && blank >= 1;
    const std::string shortName = named ? projectName.substr(0, blank) : projectName;
    const bool templateName = !shortName.empty() && shortName[0] == '_';
    if (!o.templateIniPath.empty()) {
        if (work.refusedOption) return;  // nothing of this file is written, its template neither
        if (!templateName) {
            work.AddLine(
                BatchMessageWith("batchwrongtemplate",
                                 "WRONG template: %s: a template's name begins with \"_\" and its number, as "
                                 "\"_12 Gold\"",
                                 {shortName}));
            work.templateFailed = true;
            return;
        }
        // The name heads the template's sections in the collection: one it cannot hold is refused.
        CIniFile probe;
        if (!probe.SetString(project_keys::Section(project_keys::kScene, 0, shortName), "Version", "1")) {
            work.AddLine(
                BatchMessageWith("batchtemplatenameunwritable",
                                 "WRONG template: %s: a template's name holds no \"]\", no line break and no "
                                 "blank at its end",
                                 {shortName}));
            work.templateFailed = true;
            return;
        }
        work.templateName = shortName;
    }
    if (templateName)
        work.templateNumber = ParseLeadingInt(shortName.substr(shortName.rfind('_') + 1));
    else if (named)
        work.templateNumber = ParseLeadingInt(shortName);
    else
        work.templateNumber = m_templateCounter++;
}

void CBatchRun::SaveTemplate(const BatchOptions& o, CFileWork& work, CBatchOutcome& outcome) {
    if (o.templateIniPath.empty() || work.templateName.empty()) return;
    bool written = false;
    m_view.SaveProject(o.templateIniPath, work.templateName, false, &written);
    if (!written) {
        Log(BatchMessageWith(
            "batchtemplatenotsaved", "%s: could not save the template into %s: %s",
            {work.projectPath, o.templateIniPath, CollectionProblem(m_view.GetLastSaveError())}));
        ++outcome.failed;
        return;
    }
    Log(BatchMessageWith("batchtemplatesaved", "Save template: %s into %s",
                         {work.templateName, o.templateIniPath}));
    work.templateSaved = true;
}

namespace {

// A zoom given by -z acts on a picture of custom size: the content is measured at the project's own
// zoom and the picture drawn at the given one (the scene keeps the given zoom afterwards).
struct CFramingZoom {
    CStaticGLView& view;
    float drawn = 0.0f;
    void Restore() {
        if (drawn > 0.0f) view.SetZoom(drawn, 0);
        drawn = 0.0f;
    }
    ~CFramingZoom() { Restore(); }
};

// Draws and writes the picture with a save job of its own, the size it takes said where it is not the
// project's; nothing is drawn where the margins leave no picture. Answers the save's result.
int SaveWithOwnJob(CStaticGLView& view, CProcessLog& log, const CBatchFileWork& work, CFramingZoom& framing) {
    CImageSaveJob job;
    job.LoadFromView(view, work.projectPath, &log);
    job.internalErrorsBefore = static_cast<long long>(work.internalErrorsBefore);
    // A stored size beyond the renderer's is made smaller, which the log says.
    const int storedW = view.m_imageWidth - job.marginX1 - job.marginX2;
    const int storedH = view.m_imageHeight - job.marginY1 - job.marginY2;
    if (job.custom && (storedW > kMaxInnerImageSide || storedH > kMaxInnerImageSide)) {
        log.AppendBlock(FillValues(
            BatchMessage("batchsizecapped",
                         "The project's picture size %s x %s is more than %s pixels per side "
                         "inside the margins: it is rendered at %s x %s"),
            {std::to_string(view.m_imageWidth), std::to_string(view.m_imageHeight),
             std::to_string(kMaxInnerImageSide), std::to_string(job.width), std::to_string(job.height)}));
    }
    if (job.custom &&
        (job.width - job.marginX1 - job.marginX2 < 1 || job.height - job.marginY1 - job.marginY2 < 1)) {
        log.AppendBlock(FillValues(
            BatchMessage("batchmarginsleavenothing",
                         "The margins (left %s, top %s, right %s, bottom %s) leave no picture inside "
                         "the %s x %s image"),
            {std::to_string(job.marginX1), std::to_string(job.marginY1), std::to_string(job.marginX2),
             std::to_string(job.marginY2), std::to_string(job.width), std::to_string(job.height)}));
    } else if (job.contentMeasured) {
        framing.Restore();
        return RenderAndSaveImage(view, job, &log);
    } else if (log.cancelled.load()) {
        return kImageSaveCancelled;
    }
    return kImageSaveFailed;
}

}  // namespace

void CBatchRun::RenderAndWrite(const BatchOptions& o, CFileWork& work, CBatchOutcome& outcome) {
    if (work.Failed()) {
        ++outcome.failed;
        NoteInternalErrors(work);
        return;
    }
    if (o.saveTemplatesOnly) {
        if (NoteInternalErrors(work)) ++outcome.failed;
        return;
    }
    // A custom-size save renders its own picture: without a preview window the preview is needed
    // only for the content box, which the save measures itself (unless the proportion follows it).
    const bool contentFromContent = o.keepProportionFromContent == 1 && o.width > 0 && o.height > 0;
    // A zoom given by -z acts on a picture of custom size: the content is measured at the project's own
    // zoom and the picture drawn at the given one (the scene keeps the given zoom afterwards).
    CFramingZoom framing{m_view};
    if (work.framingZoom > 0.0f && m_view.m_imageCustomSize && work.framingZoom != m_view.GetZoom()) {
        framing.drawn = m_view.GetZoom();
        m_view.SetZoom(work.framingZoom, 0);
    }
    const bool boxOnly = !contentFromContent && SaveNeedsOnlyContentBox(m_view);
    if (!m_notRenderPreview && !boxOnly) RenderPreviewForBatch(m_view, &m_log);
    // What the preview's drawing could not load fails the file before anything is written.
    if (NameLoadFailures(work, true)) {
        ++outcome.failed;
        NoteInternalErrors(work);
        return;
    }
    if (contentFromContent) {
        RECT content;
        m_view.GetContentBounds(&content, 1, nullptr);
        m_view.SetImageKeepProportionSize(content.Width() <= content.Height() ? 1 : 0);
    }
    int saved = kImageSaveFailed;
    ClearLastSaveError();
    if (m_log.cancelled.load()) {
        saved = kImageSaveCancelled;
    } else if (m_view.m_fullRender || m_notRenderPreview || boxOnly) {
        saved = SaveWithOwnJob(m_view, m_log, work, framing);
    }
    CountSave(saved, work, outcome);
}

// Counts the file by what its save answered, and says what went wrong: an internal error or what the
// save's drawing could not load fails it (its picture goes), as does a picture not written.
void CBatchRun::CountSave(int saved, CFileWork& work, CBatchOutcome& outcome) {
    if (NoteInternalErrors(work)) {
        // The picture, if any, was refused by the save itself.
        ++outcome.failed;
        return;
    }
    // The save draws the scene again: what that drawing could not load makes the written picture one
    // that is not the project's, and it goes.
    if (NameLoadFailures(work, true)) {
        if (saved == kImageSaveWritten) {
            std::error_code ec;
            fs::remove(m_view.m_imageFileName, ec);
        }
        ++outcome.failed;
        return;
    }
    if (saved == kImageSaveWritten) {
        ++outcome.written;
        m_writtenResults.insert(FileKey(m_view.m_imageFileName));
    } else if (saved == kImageSaveCancelled) {
        outcome.cancelled = true;
        Log(BatchMessageWith("batchcancelled", "Cancelled: %s not written", {m_view.m_imageFileName}));
    } else {
        if (m_view.GetScene().WasDrawRefused())
            Log(BatchMessageWith("batchnomemoryrender", "Not enough memory to render %s",
                                 {m_view.m_imageFileName}));
        Log(ImageNotSavedLine(m_view.m_imageFileName));
        ++outcome.failed;
    }
}

bool CBatchRun::NoteInternalErrors(const CFileWork& work) {
    const unsigned long now = InternalErrorCount();
    if (now == work.internalErrorsBefore) return false;
    // A font that cannot be made is said as such, with the font the text asked for.
    const unsigned long fonts = FontsNotMadeCount() - work.fontsNotMadeBefore;
    if (fonts != 0)
        Log(BatchMessageWith(
            "batchnofont",
            "%s: no font could be made for the letters (font \"%s\"): nothing is written for this file",
            {work.projectPath, LastFontNotMade()}));
    if (now - work.internalErrorsBefore > fonts)
        Log(BatchMessageWith("batchinternalerror",
                             "%s: an internal error occurred (%s): nothing is written for this file",
                             {work.projectPath, LastInternalError()}));
    // What went wrong may have come with the project's opening: a later file of the same project (image
    // mode) opens it again rather than draw what it left.
    m_currentProjectPath.clear();
    return true;
}

void CBatchRun::AddToTemplateStrip(const BatchOptions& o, CFileState& file, CFileWork& work,
                                   CBatchOutcome& outcome) {
    const int t = work.templateNumber;
    if (!o.saveTemplateImages || work.refusedOption || t < 0 || !file.strip) return;
    const int h = o.height > 0 ? o.height : 0;
    const std::string base = CLocalPath(work.projectPath).folder + work.projectName;
    CDib cell;
    if (h <= 0 ||
        !(LoadImageFile(cell, base + "_" + std::to_string(h) + ".png") || LoadImageFile(cell, base + ".png")))
        return;
    CDib& strip = *file.strip;
    // The cells are as high as the strip; the strip grows to hold cell t. Its size is checked before any
    // memory is taken: the number comes from a file name.
    const long long side = strip.IsValid() ? strip.GetHeight() : h;
    const long long needed = static_cast<long long>(t) * side + side;
    if (needed > kMaxImageSide || side > kMaxImageSide) {
        Log(BatchMessageWith(
            "batchstriptoolarge",
            "%s: template %s needs a template image %s x %s pixels, more than %s per side: not written",
            {work.projectPath, std::to_string(t), std::to_string(needed), std::to_string(side),
             std::to_string(kMaxImageSide)}));
        ++outcome.failed;
        return;
    }
    if (!strip.IsValid()) {
        strip.Create(static_cast<int>(needed), h, true);
        strip.FillRectCopy(0, 0, static_cast<int>(needed) - 1, h - 1, 0);
    } else if (strip.GetWidth() < needed) {
        CDib wider;
        const int sh = strip.GetHeight();
        wider.Create(static_cast<int>(needed), sh, true);
        wider.FillRectCopy(0, 0, wider.GetWidth() - 1, sh - 1, 0);
        wider.CopyFrom(&strip, 0, 0);
        strip.Destroy();
        wider.CopyTo(&strip);
    }
    const int sh = strip.GetHeight();
    cell.StretchFilteredWhole(&strip, RECT{t * sh, 0, t * sh + sh, sh}, 0.7, 3);
    work.templateSaved = true;
}

// ---- the command-line entry ---------------------------------------------------------------------------

namespace {

// The batch host: batch mode on, so the preview takes the preview area stored in each project.
class CBatchHost : public IPreviewHost {
public:
    bool IsBatchMode() override { return true; }
};

// Prints each block of the log to standard output once, as it is added.
class CStdoutLog : public CProcessLog {
protected:
    void OnAppended(const std::string& added) override {
        std::string add = added;
        ReplaceAll(add, "\r\n", "\n");
        // Every print ends with its own line break; the next block's leading one is that break.
        if (m_printedAny && !add.empty() && add[0] == '\n') add.erase(0, 1);
        if (!add.empty()) {
            std::fputs(add.c_str(), stdout);
            std::fputs("\n", stdout);
            m_printedAny = true;
        }
        std::fflush(stdout);
    }

private:
    bool m_printedAny = false;
};

std::atomic<int>* g_CancelFlag = nullptr;

extern "C" void OnInterrupt(int) {
    if (g_CancelFlag) g_CancelFlag->store(1);
}

}  // namespace

int RunBatchFromCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintCommandLineUsage(kBatchWithoutProject);
        return 1;
    }
    // The catalogue is read on a worker while the render context is made; the scene's set-up waits for it.
    InstallModelDrawHook();
    StartModelCatalogueAhead();
    CBatchHost host;
    CStaticGLView view;
    view.SetHost(&host);
    view.SetClientRect(RECT{0, 0, 1000, 750});
    try {
        view.InitPreview();
    } catch (const std::bad_alloc&) {
        FinishModelCatalogueAhead();
        LogLine(BatchMessage("batchnomemorystart", "Not enough memory to start the renderer"));
        view.SetHost(nullptr);
        return 1;
    }
    CStdoutLog log;
    g_CancelFlag = &log.cancelled;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGINT, &action, &previous);

    CBatchRun run(view, log);
    const CBatchOutcome outcome = run.Run(args);

    sigaction(SIGINT, &previous, nullptr);
    g_CancelFlag = nullptr;
    const std::string summary =
        BatchMessageWith("batchsummary", "%s file(s), %s image(s) written, %s failed",
                         {std::to_string(outcome.files), std::to_string(outcome.written),
                          std::to_string(outcome.failed)}) +
        (outcome.cancelled ? BatchMessage("batchsummarycancelled", ", cancelled") : std::string());
    std::printf("%s\n", summary.c_str());
    std::fflush(stdout);
    view.SetHost(nullptr);
    return outcome.ExitStatus();
}
