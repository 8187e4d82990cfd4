// The model importer's own reading, shared by the program and its import helper (lumivex-import): the
// importer settings every model is read with, and the answer the helper writes on its standard output:
// the scene in the importer's binary dump layout ("assbin", model_dump.h) or the importer's error text,
// framed so that the reader can tell a scene from an error and a whole answer from a cut one.
//
// Frame: "LVXM", one status byte ('S' scene, 'E' error), the payload length (8 bytes, little-endian),
// the payload. An error's payload is its text. A scene's payload is the number of embedded textures
// (4 bytes), each texture's file name (4-byte length, bytes; the dump format drops them, and materials may
// name an embedded texture by its file name), the number of notes (4 bytes), each note's subject and
// reason (4-byte length, bytes, each), then the dump to the end.
#pragma once

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/import/mesh_runs.h"
#include "engine/model/import/model_dump.h"
#include "engine/model/import/obj_pieces.h"

namespace model_import {

constexpr char kMagic[4] = {'L', 'V', 'X', 'M'};
constexpr std::size_t kHeaderBytes = 13;
constexpr char kSceneStatus = 'S';
constexpr char kErrorStatus = 'E';
// The whole answer stands in the shared memory file the program hands the helper as descriptor 3 (the
// header's length is the answer's length there); the output carries only this header.
constexpr char kSharedStatus = 'F';
constexpr int kSharedFd = 3;
// Exit codes of the helper besides 0 (an answer was written).
constexpr int kExitUsage = 2;
constexpr int kExitOutOfMemory = 3;
constexpr int kExitWriteFailed = 4;

// The reason given for a file that reads without error but holds nothing to draw.
constexpr const char* kNoModelText = "the file holds no model";
// The reason given for a file whose vertex positions are not all numbers (NaN, infinite).
constexpr const char* kNotFiniteText = "the model's vertex positions are not all numbers";

// What the model names or holds that the importer passed over while it read the rest: a file it names
// that is not there ("/models/wood.mtl", "not found"), lines it could not use ("/models/box.obj",
// ObjLinesReason). In English; the program translates the reasons it knows.
struct CModelNote {
    std::string subject;
    std::string reason;
    bool operator==(const CModelNote&) const = default;
};

// The reason of a note on an OBJ file's unusable lines: "line 7 is no OBJ statement the reader can
// use", "line 7 and 2 more are no OBJ statements the reader can use".
std::string ObjLinesReason(std::size_t firstLine, std::size_t count);

// The notes on the model `path` that `importer` has just read (ReadModelFile): for an OBJ file, its
// material libraries that cannot be read and its lines that cannot be used.
std::vector<CModelNote> ModelNotes(Assimp::Importer& importer, const std::string& path);

// The importer's post-processing of every model. A mesh without normals (an OBJ without "vn" lines) gets
// smooth ones, so that it is lit and its materials show; meshes that have normals keep them.
constexpr unsigned kModelPostProcessing =
    aiProcess_CalcTangentSpace | aiProcess_PreTransformVertices | aiProcess_GenSmoothNormals;

// Reads `path` ("archive.dat|entry" or a file) into `importer` as every model is read: glTF is checked
// first (gltf_check.h), the importer sees only the model's own folder or archive, keeps the node
// hierarchy while it pre-transforms the vertices and computes tangents. Returns the scene, or null with
// `error` set (also for an incomplete scene, one without a root node or one without a single face of
// three corners or more, which is then freed). `joined`: what becomes of the meshes and nodes that
// runs of meshes joined into one replace (mesh_runs.h). OBJ files of at least two pieces of
// `objPieceObjects` objects are read in pieces where that gives the same scene (obj_pieces.h; 0:
// always whole); `readInPieces`, where given, tells whether it was.
const aiScene* ReadModelFile(Assimp::Importer& importer, const std::string& path, std::string& error,
                             EJoinedParts joined = EJoinedParts::kFreed,
                             std::size_t objPieceObjects = kObjPieceObjects, bool* readInPieces = nullptr);

// The time this process has spent in the importer's own work on the models it read (ReadModelFile),
// summed over every model and, for a model read in pieces, every piece: its readers (`readMs`) and its
// post-processing steps (`postProcessMs`). What a benchmark needs to tell the importer's share of an
// import from the helper's own (the checks before, the joining and the dump after).
struct CImporterTimes {
    double readMs = 0.0;
    double postProcessMs = 0.0;
};
CImporterTimes ImporterTimes();

// What the helper answers for one model.
struct CAnswer {
    char status = kErrorStatus;
    std::string error;
    std::vector<std::string> textureNames;
    std::vector<CModelNote> notes;
    // The importer that read the scene (the helper leaves it to the end of the process).
    Assimp::Importer importer;
    // The dump; empty for an error.
    std::string dump;

    // The frame's header and the payload before the dump (the whole frame for an error).
    std::string Head() const;
    std::size_t DumpSize() const { return dump.size(); }
};

// Reads the model and turns its scene into the answer (the helper's work, also run in-process by the
// fuzzer and the tests). Throws std::bad_alloc when the memory runs out.
void ReadAndDump(const std::string& path, CAnswer& answer, EJoinedParts joined = EJoinedParts::kFreed);

// ReadAndDump in two steps: the model read into `answer` up to its dump (the scene to dump; null with
// `answer` an error), then the scene's dump into `answer`.
const aiScene* ReadAnswerScene(const std::string& path, CAnswer& answer, EJoinedParts joined = EJoinedParts::kFreed);
void DumpAnswerScene(const aiScene& scene, CAnswer& answer);

// The answer of `scene` (read into `answer` by ReadAnswerScene) as WriteSharedAnswer writes it, its dump
// written into the shared file `shared` as it is made instead of gathered in memory first (kWritten;
// kWriteFailed when the header could not be written to `fd`). A dump shorter than `minBytes`, or one
// the file did not take, leaves the file empty, nothing written to `fd`, and `answer` whole in memory
// (DumpAnswerScene), to be written otherwise (kInMemory).
enum class EShared { kWritten, kWriteFailed, kInMemory };
EShared DumpIntoSharedFile(int fd, int shared, const aiScene& scene, CAnswer& answer, std::size_t minBytes);

// Writes the whole answer to `fd`; false when a write failed.
bool WriteAnswer(int fd, const CAnswer& answer);
// Writes the whole answer into the shared file `shared` and its header, of status kSharedStatus, to
// `fd`. False when the shared file took no whole answer (nothing was written to `fd` then).
bool WriteSharedAnswer(int fd, int shared, const CAnswer& answer);

// The whole frame as bytes (for in-process use).
std::vector<char> AnswerBytes(const CAnswer& answer);

// The scene of a scene answer's payload (`bytes`, `size` after the header); null with `error` set when
// it is not a whole scene.
// `notes`, when given, receives the answer's notes.
CScenePtr SceneFromPayload(const char* bytes, std::size_t size, std::string& error,
                           std::vector<CModelNote>* notes = nullptr);

// The text an importer error becomes when it says the memory ran out.
bool IsOutOfMemoryText(const std::string& error);

}  // namespace model_import
