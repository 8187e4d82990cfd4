// What the model importer drops or makes good while it reads a file and still answers with a scene:
// faces whose corners name vertices that are not there, vertices that make no whole face, indices it
// clamps. It says so in its log only, or not at all (corners left pointing past their mesh). A capture
// listens to the importer's log on the reading thread and takes such faces of the scene as well, so that
// the file is refused with what was lost instead of drawn as if whole.
#pragma once

#include <assimp/scene.h>

#include <cstddef>
#include <string>
#include <string_view>

// Listens, from construction to destruction, to what the importer logs on this thread (captures nest:
// the innermost hears). Only the first loss is kept, so a file that makes the importer complain on every
// line costs no memory.
class CImportLossCapture {
public:
    CImportLossCapture();
    ~CImportLossCapture();
    CImportLossCapture(const CImportLossCapture&) = delete;
    CImportLossCapture& operator=(const CImportLossCapture&) = delete;

    // The reason the file is not read whole, from the first loss heard; empty when none was.
    const std::string& Reason() const { return m_reason; }
    // How many losses were heard.
    std::size_t Count() const { return m_count; }

    // Takes a loss the caller found itself (NoteImportLoss).
    void Note(std::string reason);

private:
    friend class CImportLossLogger;
    void Hear(const char* message);

    CImportLossCapture* m_outer = nullptr;
    std::string m_reason;
    std::size_t m_count = 0;
};

// Whether a warning or an error of the importer says that it dropped or made good part of what the file
// holds (indices out of range, faces or vertices dropped, data that does not match its vertices), as
// opposed to what it says of good files too.
bool SaysImportLoss(std::string_view message);

// The reason given for a loss the importer logged: "the importer cannot read the file whole: " and its
// own words (printable, cut at a length).
std::string ImportLossReason(std::string_view message);

// A face corner of the scene that names a vertex its mesh does not have, as a reason ("a face names
// vertex 9 (counted from 0) of a mesh that has 4 vertices"); empty when every corner names one.
std::string FaceCornerFault(const aiScene& scene);

// Hands a loss to the capture listening on this thread (none: nothing happens).
void NoteImportLoss(std::string reason);
