// Text edits of a text object's RTF in the batch run: the whole text replaced with the first
// character's format, and find-and-replace of the first occurrence, both through the document model.
#include "app/batch/batch_text.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/text/rich_text_model.h"
#include "engine/text/rtf_reader.h"
#include "support/text_mutations.h"

namespace {

const std::string kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\n\r"
    "{\\colortbl ;\\red85\\green170\\blue255;\\red117\\green221\\blue255;}\n\r"
    "\\pard\\qc\\f0\\fs100\\cf1 Lumivex \\cf2 Text\\par\n\r}\n\r";

std::string ModelRtf(const std::string& rtf) {
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    return doc.GetRtf();
}

TEST(BatchText, ReplacingTheTextKeepsTheFirstCharactersFormatting) {
    const std::string rtf = ReplaceRtfText(kRtf, "Sale {50%}\r\nnow");
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    EXPECT_EQ(doc.GetTextUtf8(), "Sale {50%}\nnow");
    EXPECT_NE(rtf.find("\\pard\\qc\\cf1\\f0\\fs100 Sale \\{50%\\}\\par\r\nnow\\par"), std::string::npos)
        << rtf;
    // Only the colour still in use stays in the table.
    EXPECT_NE(rtf.find("{\\colortbl ;\\red85\\green170\\blue255;}"), std::string::npos) << rtf;
    // Characters beyond ASCII become Unicode escapes.
    EXPECT_NE(ReplaceRtfText(kRtf,
                             "Gr\xC3\xBC\xC3\x9F"
                             "e")
                  .find("Gr\\u252?\\u223?e"),
              std::string::npos);
    EXPECT_NE(ReplaceRtfText(kRtf, "\xF0\x9F\x98\x80").find("\\u-10179?\\u-8704?"), std::string::npos);
    // Text without a body still gets a document.
    EXPECT_NE(RtfToPlainText(ReplaceRtfText("", "Hi")).find("Hi"), std::string::npos);
}

TEST(BatchText, FindReplacesTheFirstOccurrenceCaseSensitively) {
    struct Case {
        std::string find, replacement;
        int count;
        std::string expectInRtf;
    };
    const Case cases[] = {
        {"Lumivex", "Brand", 1, "\\cf1\\f0\\fs100 Brand \\cf2 Text"},
        {"Text", "Words", 1, "\\cf2 Words\\par"},
        {"par", "X", 0, "Text\\par"},  // a control word is not text
        {"cf", "X", 0, "\\fs100 Lumivex"},
        {"e", "E", 1, "LumivEx \\cf2 Text"},  // the first occurrence only
        {"text", "x", 0, "\\cf2 Text"},       // case matters
        // Across a format change: found; the replacement takes the first character's format.
        {"vex Te", "-", 1, "\\fs100 Lumi-\\cf2 xt"},
        {"{", "x", 0, "{\\rtf1"},  // group braces are not text
    };
    for (const Case& c : cases) {
        int count = -1;
        const std::string rtf = FindReplaceRtfText(kRtf, c.find, c.replacement, &count);
        EXPECT_EQ(count, c.count) << c.find;
        EXPECT_NE(rtf.find(c.expectInRtf), std::string::npos) << c.find << "\n" << rtf;
    }
    // Two finds joined by "||" are two calls, one per pair, as the batch run makes them.
    std::string rtf = FindReplaceRtfText(kRtf, "Lum", "Ne");
    rtf = FindReplaceRtfText(rtf, "vex", "o");
    EXPECT_EQ(RtfToPlainText(rtf), "Neio Text");
}

// Replacing a text by itself leaves the document as it was: paragraph breaks keep the format of the
// paragraphs on both sides, whatever their alignments. (A find that spans a change of character format
// still gives the replacement the format of its first character.)
TEST(BatchText, ReplacingATextByItselfChangesNothing) {
    const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}}"
                             "{\\colortbl ;\\red255\\green0\\blue0;}\r\n";
    const std::string rtfs[] = {
        head + "\\pard\\f0\\fs40 One\\par\r\n\\pard\\qc Two\\par\r\n}",
        head + "\\pard\\qr\\f0 One\\par\r\n\\pard\\qj Two\\par\r\n\\pard\\qc Three\\par\r\n}",
        head + "\\pard\\f0 One\\par\r\n\\pard\\qc\\par\r\n\\pard\\qr Three\\par\r\n}",
        kRtf,
    };
    const std::string finds[] = {"\r\n", "\n", "One\r\n", "\r\nT", "e\r\nTw", "Two", "One\r\nTwo"};
    for (const std::string& rtf : rtfs) {
        const std::string model = ModelRtf(rtf);
        for (const std::string& find : finds) {
            SCOPED_TRACE(rtf + " / " + find);
            EXPECT_EQ(FindReplaceRtfText(rtf, find, find), model);
        }
    }
    // The break itself, in the reported form: the next paragraph stays centred.
    const std::string twoParagraphs = head + "\\pard\\f0 One\\par\r\n\\pard\\qc Two\\par\r\n}";
    int count = 0;
    const std::string same = FindReplaceRtfText(twoParagraphs, "\r\n", "\r\n", &count);
    EXPECT_EQ(count, 1);
    EXPECT_NE(same.find("\\pard\\qc"), std::string::npos) << same;
}

// Project files hold the RTF: damaged texts (bytes flipped, cut, braces and backslashes dropped in)
// must never crash the edits, and the edits keep their invariants.
TEST(BatchText, MutatedRtfIsHandledSafely) {
    std::mt19937 random(20261214);
    const char specials[] = {'\\', '{', '}', '\'', ' ', '\0', '\xC3', 'u', '-', '9'};
    for (int round = 0; round < 3000; ++round) {
        std::string rtf = kRtf;
        MutateText(rtf, random, std::string_view(specials, sizeof specials));
        const std::string find = round % 2 ? "e" : "\\par";
        const std::string model = ModelRtf(rtf);
        EXPECT_EQ(FindReplaceRtfText(rtf, find, find), model);
        int count = 0;
        const std::string replaced = FindReplaceRtfText(rtf, find, "Zz", &count);
        if (count == 0) EXPECT_EQ(replaced, model);
        (void)RtfToPlainText(replaced);
        (void)RtfToPlainText(ReplaceRtfText(rtf, "New\r\ntext \xE2\x82\xAC"));
    }
}

}  // namespace
