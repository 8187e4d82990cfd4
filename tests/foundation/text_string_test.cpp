/*
 * Pins down the editing, searching and field-splitting rules of CTextString, and the text produced
 * by the Base64 encoder. Edits change the string they are called on and either return the result
 * or, for ReplaceAll, the number of replacements. The cases concentrate on indexes outside the
 * string, empty arguments and missing fields, which give defined results.
 */
#include "foundation/text_string.h"

#include <gtest/gtest.h>

#include "foundation/base64.h"

TEST(TextString, EditsInPlace) {
    struct Case {
        const char* what;
        CTextString result;
        const char* expected;
    };
    // A negative count deletes to the end, while a negative index changes nothing. Inserting at 4
    // in a string of length 2 adds two spaces first, but an empty insertion at 9 does not pad.
    const Case cases[] = {
        {"delete to the end", CTextString("abc").Delete(1, -1), "a"},
        {"delete past the end", CTextString("abc").Delete(1, 99), "a"},
        {"delete at the end", CTextString("abc").Delete(5, 1), "abc"},
        {"delete negative index", CTextString("abc").Delete(-1, 1), "abc"},
        {"delete inside", CTextString("abcd").Delete(1, 2), "ad"},
        {"insert pads past the end", CTextString("ab").Insert(4, "x"), "ab  x"},
        {"insert empty", CTextString("ab").Insert(9, ""), "ab"},
        {"insert inside", CTextString("ad").Insert(1, "bc"), "abcd"},
        {"replace at", CTextString("abcd").ReplaceAt(1, 2, "XYZ"), "aXYZd"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(TextString, ReplaceAllGoesOnAfterTheInsertedText) {
    CTextString s("aba");
    // After the first a becomes aa the search resumes at index 2, finds the last a at 3 and stops
    // with two replacements. Resuming inside the inserted text would match it again without end.
    EXPECT_EQ(s.ReplaceAll("a", "aa", true), 2);
    EXPECT_EQ(s, "aabaa");
    CTextString first("a-a-a");
    EXPECT_EQ(first.ReplaceAll("a", "b", false), 1);
    EXPECT_EQ(first, "b-a-a");
    CTextString cased("Aa");
    EXPECT_EQ(cased.ReplaceAll("a", "x"), 1);
    EXPECT_EQ(cased, "Ax");
    CTextString empty("abc");
    EXPECT_EQ(empty.ReplaceAll("", "x"), 0);
    EXPECT_EQ(empty, "abc");
    CTextString shrink("<PRJ_FOLDER>a<PRJ_FOLDER>");
    EXPECT_EQ(shrink.ReplaceAll("<PRJ_FOLDER>", ""), 2);
    EXPECT_EQ(shrink, "a");
}

TEST(TextString, FindNoCaseAndFields) {
    const CTextString abc("abc");
    EXPECT_EQ(abc.FindNoCase("BC", 0), 1);
    // The start index is where the search begins: the match at 1 lies before 2, and starts outside
    // the string find nothing.
    EXPECT_EQ(abc.FindNoCase("BC", 2), -1);
    EXPECT_EQ(abc.FindNoCase("bc", 4), -1);
    EXPECT_EQ(abc.FindNoCase("a", -1), -1);

    const CTextString fields("a,b,,c");
    // The count is separators plus one, so even an empty string has one field.
    EXPECT_EQ(CTextString("").GetFieldCount(','), 1);
    EXPECT_EQ(fields.GetFieldCount(','), 4);
    EXPECT_EQ(fields.GetField(',', 0), "a");
    EXPECT_EQ(fields.GetField(',', 2), "");
    EXPECT_EQ(fields.GetField(',', 3), "c");
    EXPECT_EQ(fields.GetField(',', 9), "");
    EXPECT_EQ(fields.GetField(',', -1), "");
    EXPECT_EQ(CTextString("plain").GetField(',', 0), "plain");

    const CTextString text("one<->two<->three");
    EXPECT_EQ(text.GetFieldCountByText("<->"), 3);
    EXPECT_EQ(text.GetFieldByText("<->", 1), "two");
    EXPECT_EQ(text.GetFieldByText("<->", 2), "three");
    EXPECT_EQ(text.GetFieldByText("<->", 3), "");
    // Separators are taken at 0 and 2, leaving three empty fields; overlapping matches would give
    // four.
    EXPECT_EQ(CTextString("aaaa").GetFieldCountByText("aa"), 3);  // non-overlapping
    EXPECT_EQ(text.GetFieldCountByText(""), 1);
}

TEST(Base64, EncodesAsRfc4648) {
    EXPECT_EQ(Base64EncodeString("Ma"), "TWE=");
    EXPECT_EQ(Base64EncodeString("M"), "TQ==");
    EXPECT_EQ(Base64EncodeString("Man"), "TWFu");
    EXPECT_EQ(Base64EncodeString(""), "");
    EXPECT_EQ(Base64EncodeString("foobar"), "Zm9vYmFy");
    const unsigned char bytes[] = {0xFB, 0xFF, 0xBF, 0x00};
    // The first three bytes split into the six-bit values 62, 63, 62, 63, covering both symbols of
    // the standard alphabet.
    EXPECT_EQ(Base64Encode(bytes, 4), "+/+/AA==");
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
}
