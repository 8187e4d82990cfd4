#include "engine/model/import/import_losses.h"

#include <algorithm>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Logger.hpp>
#include <initializer_list>
#include <mutex>

namespace {

// The capture that listens on this thread (the innermost one).
thread_local CImportLossCapture* t_importLossCapture = nullptr;

// The most of the importer's own words a reason quotes.
constexpr std::size_t kLossQuotedBytes = 200;

// The longest message the importer logs (it replaces longer ones with a note that it did).
constexpr std::size_t kLogMessageBytes = 1024;

bool HasAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

}  // namespace

// The importer's one logger for the whole process: it hands warnings and errors to the capture of the
// thread that logs them and drops the rest. Made once and never freed (the importer keeps a pointer).
class CImportLossLogger final : public Assimp::Logger {
public:
    CImportLossLogger() : Logger(NORMAL) {}
    bool attachStream(Assimp::LogStream*, unsigned) override { return false; }
    bool detachStream(Assimp::LogStream*, unsigned) override { return false; }

    // Installs the logger unless the importer already logs elsewhere (then nothing is heard).
    static void Install() {
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock(mutex);
        if (Assimp::DefaultLogger::isNullLogger()) Assimp::DefaultLogger::set(new CImportLossLogger);
    }

protected:
    void OnVerboseDebug(const char*) override {}
    void OnDebug(const char*) override {}
    void OnInfo(const char*) override {}
    void OnWarn(const char* message) override { Hear(message); }
    void OnError(const char* message) override { Hear(message); }

private:
    static void Hear(const char* message) {
        if (t_importLossCapture && message) t_importLossCapture->Hear(message);
    }
};

CImportLossCapture::CImportLossCapture() : m_outer(t_importLossCapture) {
    CImportLossLogger::Install();
    t_importLossCapture = this;
}

CImportLossCapture::~CImportLossCapture() {
    t_importLossCapture = m_outer;
}

void CImportLossCapture::Note(std::string reason) {
    if (m_count++ == 0) m_reason = std::move(reason);
}

void CImportLossCapture::Hear(const char* message) {
    const std::string_view text(message);
    if (SaysImportLoss(text)) Note(ImportLossReason(text));
}

bool SaysImportLoss(std::string_view message) {
    // The importer logs as it goes, for some files once a mesh: the words are looked for in a lower-case
    // copy on the stack.
    char lower[kLogMessageBytes];
    const std::size_t size = std::min(message.size(), sizeof lower);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = message[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view text(lower, size);
    // What the readers say when they drop or clamp an index ("Some faces had out-of-range indices. Those
    // faces were dropped.", "OFF: Vertex index is out of range", "3DS: Vertex index overflow", "Face has an
    // invalid index. It will be ignored"), drop vertices that make no whole face ("The number of vertices
    // was not compatible with the TRIANGLES mode. Some vertices were dropped."), or leave out data that
    // does not fit its vertices ("... does not match the vertex count, normals ignored.").
    if (HasAny(text, {"index", "indices", "idx"}) &&
        HasAny(text, {"out of range", "out-of-range", "out of bounds", "outside", "overflow", "invalid"}))
        return true;
    return HasAny(text, {"were dropped", "was dropped", "does not match the vertex count"});
}

std::string ImportLossReason(std::string_view message) {
    std::string_view text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    std::string quoted(text.substr(0, kLossQuotedBytes));
    for (char& ch : quoted)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ch = '?';
    if (text.size() > kLossQuotedBytes) quoted += "...";
    return "the importer cannot read the file whole: " + quoted;
}

std::string FaceCornerFault(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (!mesh || !mesh->mFaces) continue;
        const unsigned vertices = mesh->mNumVertices;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            for (unsigned k = 0; k < face.mNumIndices && face.mIndices; ++k)
                if (face.mIndices[k] >= vertices)
                    return "a face names vertex " + std::to_string(face.mIndices[k]) +
                           " (counted from 0) of a mesh that has " + std::to_string(vertices) + " vertices";
        }
    }
    return {};
}

void NoteImportLoss(std::string reason) {
    if (t_importLossCapture) t_importLossCapture->Note(std::move(reason));
}
