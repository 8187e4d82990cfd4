/*
 * Gives the image tests their files, their known pictures and a way to ask outside programs for a
 * second opinion. A scratch folder supplies the paths; the reference writers compute each pixel
 * from its coordinates and store it as PPM or PAM, so expected colours can be recomputed instead
 * of kept. Tools are looked up on PATH first and then run with their output captured through a
 * pipe. Failures come back as false, -1 or an empty vector, which the calling test has to check.
 */
#include "image_file_test_helpers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace imgtest {

// mkdtemp replaces the X characters in place, hence the writable, null-terminated copy. If it
// fails, m_path stays empty, which the destructor takes as nothing to remove.
CScratchDir::CScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-img-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) m_path = buffer.data();
}

CScratchDir::~CScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

// The order of the names is unspecified, so callers should count or search rather than compare
// positions. Subfolders are listed by name but not entered.
std::vector<std::string> CScratchDir::List() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path))
        names.push_back(e.path().filename().string());
    return names;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For the last entry end becomes paths.size(), so start moves to one past the size and the
    // loop stops.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int RunTool(const std::vector<std::string>& argv, std::string* output) {
    // Looking the tool up first keeps a missing program at -1; some systems report a failed exec
    // only as exit status 127 of the child.
    if (argv.empty() || !HaveTool(argv[0])) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end in a null pointer. Its entries point into the caller's strings,
    // which outlive the spawn call.
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading; while it stays open, read would not see
    // the end of the output and the loop would hang.
    close(fds[1]);
    std::string text;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (rc != 0) return -1;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds blocks
    // until someone reads, and waiting first would deadlock. A child ended by a signal also yields
    // -1.
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and because
    // flushing can itself fail.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened and an empty file both give an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

uint32_t ReferenceColour(int x, int y) {
    static const uint32_t kColumns[kRefWidth] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                                 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x808080};
    uint32_t c = kColumns[x % kRefWidth];
    // Lower rows darker: 255, 192, 128, 64 of each full channel.
    const uint32_t level[kRefHeight] = {255, 192, 128, 64};
    // Integer division rounds down: grey 0x80 in row 1 is 128 * 192 / 255 = 96, giving 0xFF606060.
    uint32_t r = ((c >> 16) & 0xFF) * level[y % kRefHeight] / 255;
    uint32_t g = ((c >> 8) & 0xFF) * level[y % kRefHeight] / 255;
    uint32_t b = (c & 0xFF) * level[y % kRefHeight] / 255;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Clear pixels keep their colour: (4, 0) is 0x0000FFFF and (4, 1) is 0x8000C0C0.
uint32_t ReferenceAlphaColour(int x, int y) {
    uint32_t c = ReferenceColour(x, y) & 0xFFFFFF;
    if (x < kRefWidth / 2) return 0xFF000000u | c;
    return ((y & 1) ? 0x80000000u : 0u) | c;
}

std::string WriteReferencePpm(const CScratchDir& dir, const std::string& name) {
    std::string header = "P6\n" + std::to_string(kRefWidth) + " " + std::to_string(kRefHeight) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) {
            uint32_t c = ReferenceColour(x, y);
            bytes.push_back(uint8_t(c >> 16));
            bytes.push_back(uint8_t(c >> 8));
            bytes.push_back(uint8_t(c));
        }
    std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
}

std::string WriteReferencePam(const CScratchDir& dir, const std::string& name) {
    std::string header = "P7\nWIDTH " + std::to_string(kRefWidth) + "\nHEIGHT " + std::to_string(kRefHeight) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) {
            uint32_t c = ReferenceAlphaColour(x, y);
            bytes.push_back(uint8_t(c >> 16));
            bytes.push_back(uint8_t(c >> 8));
            bytes.push_back(uint8_t(c));
            // PAM wants alpha last, although it is the top byte of the packed pixel.
            bytes.push_back(uint8_t(c >> 24));
        }
    std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
}

int ColourDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

void MakeReferenceImage(CDib& image, bool withAlpha) {
    image.Create(kRefWidth, kRefHeight, true);
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x)
            image.GetRow(y)[x] = withAlpha ? ReferenceAlphaColour(x, y) : ReferenceColour(x, y);
}

uint32_t BigEndian32(const uint8_t* p) {
    // The casts come before the shifts because a byte promotes to int, where 0x80 << 24 would not
    // fit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::vector<PngChunk> ReadPngChunks(const std::vector<uint8_t>& file) {
    std::vector<PngChunk> chunks;
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSig, 8) != 0) return chunks;
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        uint32_t length = BigEndian32(&file[pos]);
        // Comparing with the remaining size instead of adding length to pos avoids overflow. A
        // cut-off chunk ends the walk, and the chunks before it are still returned.
        if (length > file.size() - pos - 12) break;
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        chunk.data.assign(file.begin() + long(pos + 8), file.begin() + long(pos + 8 + length));
        // The check value covers type and payload but not the length field, hence length + 4 from
        // the type onward.
        uint32_t crc = uint32_t(crc32(0, &file[pos + 4], length + 4));
        chunk.crcOk = crc == BigEndian32(&file[pos + 8 + length]);
        chunks.push_back(std::move(chunk));
        pos += 12 + length;
    }
    return chunks;
}

}  // namespace imgtest
