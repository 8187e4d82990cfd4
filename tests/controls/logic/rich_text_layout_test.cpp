#include "controls/logic/rich_text_layout.h"

#include <gtest/gtest.h>

namespace {

// Every character is 10 pixels wide (bold ones 12); a font's height is its size.
class CFixedMeasure : public IRichTextMeasure {
public:
    double TextWidth(const std::string& text, const RichTextStyle& style) override {
        return static_cast<double>(text.size()) * (style.bold ? 12 : 10);
    }
    double FontHeight(const RichTextStyle& style) override { return style.size; }
};

RichTextStyle Base() {
    RichTextStyle s;
    s.size = 12;
    return s;
}

RichTextLayoutResult Lay(const std::string& text, double width, double clip = -1) {
    CFixedMeasure m;
    return LayoutRichText(ParseRichText(text, Base()), Base(), width, 0, 0, clip, m);
}

std::string LineText(const RichTextLine& line) {
    std::string s;
    for (const auto& p : line.pieces) s += p.text;
    return s;
}

}  // namespace

TEST(RichTextParse, TagsAndTheirPopRule) {
    const auto runs = ParseRichText("<b><i>x</b>y", Base());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].style.bold);
    EXPECT_TRUE(runs[0].style.italic);
    EXPECT_TRUE(runs[1].style.bold);
    EXPECT_FALSE(runs[1].style.italic);

    const auto open = ParseRichText("</b>a<b>b", Base());
    ASSERT_EQ(open.size(), 2u);
    EXPECT_FALSE(open[0].style.bold);
    EXPECT_TRUE(open[1].style.bold);

    const auto broken = ParseRichText("a <b c", Base());
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[1].text, "<b c");

    const auto plain = ParseRichText("just text", Base());
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "just text");

    const auto mixed = ParseRichText("< CENTER >a<br/ ><unknown>b</center>c", Base());
    ASSERT_EQ(mixed.size(), 3u);  // "br/" is no known tag
    EXPECT_TRUE(mixed[0].style.centred);
    EXPECT_EQ(mixed[1].text, "b");
    EXPECT_FALSE(mixed[2].style.centred);
}

TEST(RichTextParse, FontAttributes) {
    struct Case {
        std::string tag;
        std::uint32_t colour;
        float size;
        std::string family;
    };
    const std::vector<Case> cases = {
        {"<font color=\"#FF0000\">", 0xFFFF0000, 12, "Arial"},
        {"<font color=\"#F00\">", 0xFF000000, 12, "Arial"},
        {"<font color=\"#GG0000\">", 0xFF000000, 12, "Arial"},
        {"<font size=\"150%\" family=\"Serif\">", 0xFF000000, 18, "Serif"},
        {"<font size=\"0\">", 0xFF000000, 12, "Arial"},
        {"<font size=\"-5\">", 0xFF000000, 12, "Arial"},
        {"<font size=\"20\" color =\"#00FF00\">", 0xFF000000, 20, "Arial"},
        {"<font size=\"20>", 0xFF000000, 12, "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto runs = ParseRichText(c.tag + "x", Base());
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].style.colour, c.colour);
        EXPECT_FLOAT_EQ(runs[0].style.size, c.size);
        EXPECT_EQ(runs[0].style.family, c.family);
    }
    EXPECT_FLOAT_EQ(ParseRichTextSize(" 50 % ", 12, 7), 6);
    EXPECT_FLOAT_EQ(ParseRichTextSize("", 12, 7), 7);
}

TEST(RichTextLayout, WrapsAtBlanksAndBreaks) {
    // "aaa bbb ccc" at 75 px: "aaa bbb " is 80 wide, so the blank after bbb wraps and is dropped.
    const auto r = Lay("aaa bbb ccc", 75);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(LineText(r.lines[0]), "aaa bbb");
    EXPECT_EQ(LineText(r.lines[1]), "ccc");
    EXPECT_DOUBLE_EQ(r.height, 24);
    EXPECT_DOUBLE_EQ(r.width, 70);

    // A word wider than the width stands alone and is not broken.
    const auto wide = Lay("a verylongword b", 50);
    ASSERT_EQ(wide.lines.size(), 3u);
    EXPECT_EQ(LineText(wide.lines[1]), "verylongword");

    // Two blanks inside a line both count.
    EXPECT_DOUBLE_EQ(Lay("a  b", 500).width, 40);

    // Two breaks at the start move the first line down two base heights.
    const auto br = Lay("<br><br>x", 100);
    ASSERT_EQ(br.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(br.lines[0].y, 24);

    // A bold word in a big font raises the line's height; centred lines move right.
    const auto c = Lay("<center>ab</center><br><font size=\"20\"><b>xy</b></font>", 100);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(c.lines[0].pieces[0].x, 40);
    EXPECT_DOUBLE_EQ(c.lines[1].height, 20);
    EXPECT_DOUBLE_EQ(c.lines[1].width, 24);
    EXPECT_TRUE(Lay("", 100).lines.empty());
}

TEST(RichTextLayout, LinesBelowTheClipAreLeftOut) {
    const auto all = Lay("aa bb cc dd", 30);
    EXPECT_EQ(all.lines.size(), 4u);
    const auto clipped = Lay("aa bb cc dd", 30, 30);
    EXPECT_EQ(clipped.lines.size(), 2u);
}
