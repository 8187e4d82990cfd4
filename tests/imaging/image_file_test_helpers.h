// Helpers of the image file tests: a scratch folder, running Debian's image tools with an argument
// vector, small pictures with known colours, and byte-level writers for hand-made fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/dib.h"

namespace imgtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class CScratchDir {
public:
    CScratchDir();
    ~CScratchDir();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Names of the files in the folder (to see that no temporary was left behind).
    std::vector<std::string> List() const;

private:
    std::string m_path;
};

// True when the program is on PATH.
bool HaveTool(const std::string& name);
// Runs argv (argv[0] looked up on PATH, no shell), collecting standard output and error together.
// Answers the exit status, or -1 when the program could not be started.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// The reference picture: 8 x 4 pixels of distinct, well separated colours (one per column, darker
// in the lower rows). Written as a binary PPM for the tools.
uint32_t ReferenceColour(int x, int y);
constexpr int kRefWidth = 8;
constexpr int kRefHeight = 4;
std::string WriteReferencePpm(const CScratchDir& dir, const std::string& name = "ref.ppm");
// The same picture with alpha: the left half opaque, the right half alpha 0, 128 (alternating rows).
uint32_t ReferenceAlphaColour(int x, int y);
std::string WriteReferencePam(const CScratchDir& dir, const std::string& name = "ref.pam");

// Largest difference of any colour channel (alpha excluded) between a pixel and an expected colour.
int ColourDistance(uint32_t a, uint32_t b);

// Fills an image with the reference picture (ownMemory true).
void MakeReferenceImage(CDib& image, bool withAlpha);

// PNG chunk walk of a file: type and payload of each chunk in order (empty when not a PNG).
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crcOk = false;
};
std::vector<PngChunk> ReadPngChunks(const std::vector<uint8_t>& file);
uint32_t BigEndian32(const uint8_t* p);

}  // namespace imgtest
