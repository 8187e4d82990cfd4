// Importing a model file: the model importer runs in the helper program lumivex-import, a process of its
// own under limits on address space, processor time and wall-clock time, so that a model file that makes
// the importer crash, hang or exhaust the memory fails that model only. The helper hands the scene back
// in the importer's own binary dump format, which the program reads into the model's importer.
#pragma once

#include <assimp/scene.h>
#include <sys/types.h>

#include <assimp/Importer.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/import/model_dump.h"

namespace model_import {
struct CModelNote;
}

enum class EModelImport {
    kIsolated,              // in the helper process (what the program does)
    kInProcess,             // the importer in this process, as before the helper (benchmarks)
    kInProcessThroughDump,  // the helper's work run here, its answer read back (fuzzer, tests)
};

struct CModelImportOptions {
    EModelImport mode = EModelImport::kIsolated;
    // The wall-clock limit in milliseconds; 0: by the file's size (ModelImportTimeLimitMs).
    long long timeLimitMs = 0;
};

// The time the helper gets for a file of `bytes`: 10 s, and 1 s more per MiB.
long long ModelImportTimeLimitMs(std::uint64_t bytes);
// The helper's address-space limit for a file of `bytes`: 2 GiB + 64 times the file, at most the
// machine's memory (but never below 2 GiB).
std::uint64_t ModelImportAddressLimit(std::uint64_t bytes);

// Starts the helper that the next model is handed to, unless one waits already (nothing when there is
// no helper program). The helper ends with the thread that started it; one that ends while it waits
// is reaped at once. Programs start it where a model may soon be needed (the window), never for
// batches that may load none: the first model starts a helper all the same.
void StartModelImportAhead();
// Ends and reaps the waiting helper (the program's exit paths; it is also called at exit).
void StopModelImportAhead();
// The process id of the waiting helper; -1 when none waits.
pid_t ModelImportWaitingHelper();

// The environment the helper is started with: this process's, with the allocator settings the helper
// reads its models under (benchmarks start their own importer runs so).
std::vector<std::string> ModelImportHelperEnvironment();

// The file-name extensions the importer reads, lower-case, without "*." ("obj", "glb", ...), in its order.
std::vector<std::string> ModelImporterExtensions();

// The helper program: beside the running program, else in the folder above the data folder (the build
// folder when tests run). Empty when there is none, or it is not executable (looked for again next time).
const std::string& ModelImportHelperPath();
// Makes `path` the helper program (tests: a stand-in); empty: looked for as usual again. The waiting
// helper is ended.
void SetModelImportHelperPath(const std::string& path);

// Called about every 50 ms while the program waits for the helper's answer, on the thread that asked for
// the model (the window keeps itself awake and offers Cancel through it). A true result cancels: the
// helper is ended and the import fails with "the import was cancelled". Empty: nothing is called.
using ModelImportWaitHook = std::function<bool()>;
void SetModelImportWaitHook(ModelImportWaitHook hook);
// Whether the last failed import on this thread was cancelled through the wait hook.
bool ModelImportWasCancelled();

// Reads the model `path` (a file or "archive.dat|entry", `bytes` long). Returns the scene, or null with
// `error` a short reason ("the importer crashed (signal 11)", "the importer took longer than 12 s", "the
// importer was killed (signal 9); the memory may have run out", the importer's own error text, ...).
// The time limit counts the helper's time only: not the time the wait hook takes. `importer` reads it
// in-process (kInProcess; its I/O system, when it is the model's CModelIOSystem, is kept).
// `notes`, when given, receives what the model names or holds that the importer passed over
// (model_import::ModelNotes).
CScenePtr ImportModel(Assimp::Importer& importer, const std::string& path, std::uint64_t bytes,
                      std::string& error, const CModelImportOptions& options = {},
                      std::vector<model_import::CModelNote>* notes = nullptr);
