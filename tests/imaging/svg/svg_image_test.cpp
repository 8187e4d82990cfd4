// The `image` element: embedded and linked pictures, and the refusal of names outside the picture's folder.
#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(SvgImage, Base64DecodingFollowsPaddingAndLengthRules)
{
    struct Case { const char* in; std::string out; } cases[] = {
        {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"TWFuTWE=", "ManMa"},
        {"TWF", ""}, {"", ""}, {"TW!u", ""},
        // Line breaks and blanks inside the data are skipped; other strangers still spoil it.
        {"TWFu\nTWE=", "ManMa"}, {" TW\r\nFu\t", "Man"}, {"TWFu\nTW!=", ""}, {"TWF\nu=", ""}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> v = DecodeSvgBase64(c.in);
        EXPECT_EQ(std::string(v.begin(), v.end()), c.out) << c.in;
    }
}

TEST(SvgImage, LinkedNamesStayInsideThePicturesFolderOrArchive)
{
    struct Case { const char* source; const char* href; const char* expected; } cases[] = {
        {"/data/icons/a.svg", "b.png", "/data/icons/b.png"},
        {"/data/icons/a.svg", "sub/b.png", "/data/icons/sub/b.png"},
        {"a.svg", "b.png", "b.png"},
        {"/data/models.dat|icons/a.svg", "b.png", "/data/models.dat|icons/b.png"},
        {"/data/models.dat|a.svg", "b.png", "/data/models.dat|b.png"},
        {"/data/icons/a.svg", "../secret.png", ""},
        {"/data/icons/a.svg", "sub/../../x.png", ""},
        {"/data/icons/a.svg", "..\\x.png", ""},
        {"/data/icons/a.svg", "/etc/passwd", ""},
        {"/data/icons/a.svg", "file:///etc/passwd", ""},
        {"/data/icons/a.svg", "other.dat|x.png", ""},
        {"", "b.png", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveSvgLinkedImage(c.source, c.href), c.expected) << c.source << " + " << c.href;
}

TEST(SvgImage, UnreadableImagesHideTheElement)
{
    // A zero width loads nothing; a JPEG data URI and a refused name hide the element.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
        "<image id='zero' width='0' height='5' href='x.png'/>"
        "<image id='jpeg' width='5' height='5' href='data:image/jpeg;base64,TWFu'/>"
        "<image id='abs' width='5' height='5' href='/etc/passwd'/>"
        "<image id='bad' width='5' height='5' href='data:image/png;base64,TWFu'/></svg>";
    CSvgDocument doc;
    doc.Load(svg.c_str(), svg.size());
    EXPECT_EQ(doc.ImageCount(), 0u);
    for (const SvgAttributes& r : doc.Records()) {
        if (r.id == "jpeg" || r.id == "abs" || r.id == "bad") {
            EXPECT_EQ(r.display, 0) << r.id;
            EXPECT_EQ(r.imageIndex, -1) << r.id;
        }
    }
}

// Linked pictures that declare a 2 GiB text chunk in 44 bytes: each is refused as damaged (its element
// hidden) without the memory it declares, and the good picture beside them still shows.
TEST(SvgImage, LinkedPngsDeclaringHugeChunksAreRefusedCheaply)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("lumivex-svg-chunks-" + std::to_string(getpid()));
    fs::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    // Signature and a 1 x 1 RGB header with its check value, then a chunk of 0x7FFFFFFF bytes.
    const std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde", 33);
    const char* const types[] = {"tEXt", "zTXt", "iTXt", "tEXt", "zTXt", "iTXt", "sPLT", "eXIf"};
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>";
    for (int i = 0; i < 8; ++i) {
        const std::string name = "bomb" + std::to_string(i) + ".png";
        write(name, head + std::string("\x7f\xff\xff\xff", 4) + types[i] + std::string("k\0x", 3));
        svg += "<image id='b" + std::to_string(i) + "' width='5' height='5' href='" + name + "'/>";
    }
    // A good 1 x 1 picture: the same header, its pixels and the end.
    write("good.png", head + std::string("\0\0\0\x0cIDATx\x9c" "c\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef"
                                          "\0\0\0\0IEND\xae\x42\x60\x82", 36));
    svg += "<image id='good' width='5' height='5' href='good.png'/></svg>";

    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    CSvgDocument doc;
    doc.SetSourceName((folder / "picture.svg").string());
    doc.Load(svg.c_str(), svg.size());
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT((after.ru_maxrss - before.ru_maxrss) / 1024, 100) << "MiB: the declared sizes were allocated";
    EXPECT_EQ(doc.ImageCount(), 1u);
    for (const SvgAttributes& r : doc.Records()) {
        if (r.id.rfind("b", 0) == 0) {
            EXPECT_EQ(r.display, 0) << r.id;
            EXPECT_EQ(r.imageIndex, -1) << r.id;
        }
        if (r.id == "good") EXPECT_GE(r.imageIndex, 0);
    }
    fs::remove_all(folder);
}

} // namespace
