// The `image` element: embedded and linked pictures, and the refusal of names outside the picture's folder.
#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_image.h"

#include <gtest/gtest.h>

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

} // namespace
