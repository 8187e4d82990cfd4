#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "support/scratch_folder.h"
#include "platform/message_sink.h"

namespace {

// Records the questions and answers them with a fixed button.
class CRecordingSink : public IMessageSink {
public:
    explicit CRecordingSink(int answer) : m_answer(answer) {}
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        m_boxes.push_back(caption + "|" + text);
        m_styles.push_back(style);
        return m_answer;
    }
    void Log(const std::string& line) override { m_lines.push_back(line); }

    int m_answer;
    std::vector<std::string> m_boxes;
    std::vector<unsigned> m_styles;
    std::vector<std::string> m_lines;
};

class LanguageDiffTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(std::string(LUMIVEX_TEST_DATA) + "/foundation/fixtures/finddiffs",
                              m_folder.Path(), std::filesystem::copy_options::recursive);
        CLanguage::SetSearchFolder(m_folder.Path());
    }
    void TearDown() override {
        CLanguage::SetSearchFolder("");
        SetMessageSink(nullptr);
    }

    CScratchFolder m_folder;
};

}  // namespace

TEST_F(LanguageDiffTest, WritesTheCompletedAndTheMissingKeysAndChecksThem) {
    CRecordingSink sink(IDNO);  // go on after each difference
    SetMessageSink(&sink);
    CLanguage lang("Lumivex/Pellanor", 590);
    ASSERT_EQ(lang.GetLanguageCount(), 2);
    lang.FindDiffs("english", "*");

    EXPECT_EQ(CScratchFolder::Read(m_folder / "langs/deutsch_NEW.lng"),
              CScratchFolder::Read(m_folder / "expected_NEW.txt"));
    EXPECT_EQ(CScratchFolder::Read(m_folder / "langs/deutsch_DIFFS.lng"),
              CScratchFolder::Read(m_folder / "expected_DIFFS.txt"));
    EXPECT_FALSE(FileExists(m_folder / "english_NEW.lng")) << "the reference is never a target";

    // The copied references are the only values the target itself does not have.
    const std::string caption = "Find Diffs: " + m_folder.Path() + "/langs/deutsch|";
    ASSERT_EQ(sink.m_boxes.size(), 2u);
    EXPECT_EQ(
        sink.m_boxes[0],
        caption +
            "Not equal: [Messages]/linked\nOld value: \"\"\nNew value: \"[Messages]/hello\"\nCancel test?");
    EXPECT_EQ(sink.m_boxes[1], caption +
                                   "Not equal: [Main dialog]/hint_0\nOld value: \"\"\nNew value: "
                                   "\"1001,1002,[Messages]/hello\"\nCancel test?");
    EXPECT_EQ(sink.m_styles[0] & MB_TYPEMASK, MB_YESNO);

    // The new file is a language of its own at the next start.
    CLanguage next("Lumivex/Pellanor", 590);
    EXPECT_EQ(next.GetLanguageCount(), 3);
}

TEST_F(LanguageDiffTest, YesEndsTheCheckAndUnknownNamesFailDoingNothing) {
    CRecordingSink sink(IDYES);
    SetMessageSink(&sink);
    CLanguage lang("Lumivex/Pellanor", 590);
    EXPECT_TRUE(lang.FindDiffs("english", "deutsch"));  // a difference found is no failure
    EXPECT_EQ(sink.m_boxes.size(), 1u);

    // A name that matches no language file is a failed run.
    std::filesystem::remove(m_folder / "langs/deutsch_NEW.lng");
    EXPECT_FALSE(lang.FindDiffs("English", "deutsch"));  // names compare exactly
    EXPECT_FALSE(lang.FindDiffs("english", "nobody"));
    EXPECT_FALSE(lang.FindDiffs("english", "english"));
    EXPECT_FALSE(lang.FindDiffs("nope1", "nope2"));
    EXPECT_FALSE(FileExists(m_folder / "langs/deutsch_NEW.lng"));
    EXPECT_FALSE(FileExists(m_folder / "english_NEW.lng"));
    EXPECT_EQ(sink.m_boxes.size(), 1u);
}

TEST_F(LanguageDiffTest, ATargetWithEveryKeyGetsAnEmptyDiffsFile) {
    CScratchFolder::Write(
        m_folder / "langs/full.lng",
        "[Info]\nprogram=Lumivex/Pellanor\nversion=600\nname=Full\ncp=1252\n[Messages]\nhello=Hi\n"
        "quoted=q\nmissing1=m1\nmissing2=m2\nlinked=[Messages]/hello\n[Main dialog]\n1001=O\n"
        "hint_0=1001,x\nhint_1=1003,y\n");
    CScratchFolder::Write(m_folder / "orphan.lng", "");
    CRecordingSink sink(IDNO);
    SetMessageSink(&sink);
    CLanguage lang("Lumivex/Pellanor", 590);
    // The key before the first section is in no section the target can have; it stays missing.
    lang.FindDiffs("english", "full");
    EXPECT_EQ(CScratchFolder::Read(m_folder / "langs/full_DIFFS.lng"), "orphan=\n");
    EXPECT_TRUE(sink.m_boxes.empty());
}
