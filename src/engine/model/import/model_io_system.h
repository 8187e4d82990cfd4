// CModelIOSystem: the file system the model importer sees. It serves either the entries of one data
// archive (a model named "a.dat|box.gltf" and the buffers and pictures it names) or the files inside the
// model's own folder; any other file cannot be opened, so a model file cannot make the importer read
// elsewhere.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/IOSystem.hpp>

// Whether the model `path` names an entry of a data archive ("archive.dat|entry", divided at the first
// bar): only when no file of that name exists, since a bar is a legal character in file and folder
// names. `archive` receives the archive's path.
bool IsModelArchivePath(const std::string& path, std::string* archive = nullptr);

class CModelIOSystem : public Assimp::IOSystem {
public:
    // `modelPath`: the model as the caller named it: an archive entry (IsModelArchivePath) serves that
    // archive, else the folder of the file.
    explicit CModelIOSystem(const std::string& modelPath);
    ~CModelIOSystem() override;

    bool Exists(const char* file) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;
    bool ComparePaths(const char* one, const char* second) const override;

    bool IsArchiveMode() const { return m_archiveMode; }
    // The bytes the importer is served for `file` (kept for its reading), or null. Changes made to
    // them before the importer opens the file are what it reads.
    std::vector<unsigned char>* Contents(const std::string& file) { return Fetch(file); }

private:
    // The bytes of `name`, read once and kept; null when it cannot be read or lies outside.
    std::vector<unsigned char>* Fetch(const std::string& name);
    std::string ArchiveEntryName(const std::string& name) const;
    bool IsInsideFolder(const std::string& name) const;

    bool m_archiveMode = false;
    std::string m_archive;
    std::string m_folder;
    std::map<std::string, std::unique_ptr<std::vector<unsigned char>>> m_cache;
};
