/*
 * Exercises the decisions behind a message box without opening one. A style word selects the
 * buttons, the Escape answer, the default button, the icon and the check box, and the same word
 * decides whether an answer is stored. Captions come from English defaults, a language file or a
 * custom check-box text. The layout tests pass font, screen and text sizes in as plain numbers, so
 * the expected pixels can be worked out by hand.
 */
#include "controls/logic/message_box_logic.h"

#include <gtest/gtest.h>

#include "controls/scratch_language.h"

namespace {

// Reduces the buttons to their ids in display order, so one comparison covers both the choice and
// the sequence.
std::vector<int> Ids(unsigned style) {
    std::vector<int> ids;
    for (const SMessageButton& b : MessageBoxButtons(style)) ids.push_back(b.id);
    return ids;
}

}  // namespace

// The low four bits pick the set. Escape answers 2 where the set has a Cancel button and 1 for the
// plain OK box; 0 means Escape gives no answer, as with Yes/No, where neither button is a neutral
// way out.
TEST(MessageBoxLogic, ButtonSetsAndTheirEscapeAnswers) {
    const struct {
        unsigned style;
        std::vector<int> ids;
        int escape;
    } cases[] = {
        {0x0, {1}, 1},
        {0x1, {1, 2}, 2},
        {0x2, {3, 4, 5}, 0},
        {0x3, {6, 7, 2}, 2},
        {0x4, {6, 7}, 0},
        {0x5, {4, 2}, 2},
        {0x6, {2, 10, 11}, 2},
        {0x7, {11, 3}, 0},
        {0x8, {14, 15, 2}, 2},
        {0x9, {5, 16, 2}, 2},
        {0xA, {1}, 0},  // an unknown set is a lone OK that Escape cannot close
        {0xF, {1}, 0},
        // Yes to All and No to All only for the Yes/No sets, Help always last.
        {0x3 | MB_YESTOALL | MB_NOTOALL, {6, 19, 7, 20, 2}, 2},
        {0x4 | MB_NOTOALL | MB_HELP, {6, 7, 20, 300}, 0},
        {0x1 | MB_YESTOALL | MB_NOTOALL | MB_HELP, {1, 2, 300}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ids(c.style), c.ids) << std::hex << c.style;
        EXPECT_EQ(MessageBoxEscapeAnswer(c.style), c.escape) << std::hex << c.style;
    }
    EXPECT_EQ(MessageBoxButtons(0x9)[1].caption, kCaptionIgnoreAll);
    EXPECT_STREQ(MessageBoxEnglishCaption(kCaptionIgnoreAll), "I&gnore All");
}

// The default button is a zero-based index in bits 8 to 11: 0x500 means index 5, which is valid
// with six buttons but not with two.
TEST(MessageBoxLogic, DefaultButtonIconAndCheckBoxFromTheStyle) {
    EXPECT_EQ(MessageBoxDefaultIndex(0x000, 2), 0);
    EXPECT_EQ(MessageBoxDefaultIndex(0x100, 2), 1);
    EXPECT_EQ(MessageBoxDefaultIndex(0x500, 2), 0);  // beyond the buttons: the first
    EXPECT_EQ(MessageBoxDefaultIndex(0x500, 6), 5);
    EXPECT_EQ(MessageBoxDefaultIndex(0xF00, 6), 0);

    // The icon is read from bits 4 to 7 as one number, and the values without an icon of their
    // own, 0x50 and 0xF0, fall back to Warning.
    const std::pair<unsigned, EMessageIcon> icons[] = {
        {0x00, EMessageIcon::None},    {0x10, EMessageIcon::Error},       {0x20, EMessageIcon::Question},
        {0x30, EMessageIcon::Warning}, {0x40, EMessageIcon::Information}, {0x50, EMessageIcon::Warning},
        {0xF0, EMessageIcon::Warning}};
    for (const auto& [style, icon] : icons) EXPECT_EQ(MessageBoxIcon(style), icon) << std::hex << style;

    EXPECT_EQ(MessageBoxCheckBit(0x24), 0u);
    EXPECT_EQ(MessageBoxCheckCaption(0x24), -1);
    // When several check-box bits are set, one wins: "ask" goes before "tell", and "tell" before
    // "show". The caption follows the same choice.
    EXPECT_EQ(MessageBoxCheckBit(0x07000000), MB_DONOTASKAGAIN);
    EXPECT_EQ(MessageBoxCheckBit(0x06000000), MB_DONOTTELLAGAIN);
    EXPECT_EQ(MessageBoxCheckCaption(0x06000000), kCaptionDontTell);
    EXPECT_EQ(MessageBoxCheckCaption(0x4800124), kCaptionDontShow);

    // The system box needs 0x1000 and an icon such as 0x10 together; the last two lines show that
    // either one alone is not enough.
    EXPECT_TRUE(UsesSystemMessageBox(0x1010));
    EXPECT_TRUE(UsesSystemMessageBox(0x1034));
    EXPECT_FALSE(UsesSystemMessageBox(0x1000));
    EXPECT_FALSE(UsesSystemMessageBox(0x0010));
}

TEST(MessageBoxLogic, RememberedAnswersNeedACheckBoxBitAndAKey) {
    // A number other than 0 is appended to the name, sign included. An empty name gives an empty
    // key whatever the number, and ShouldStoreAnswer refuses such a key.
    EXPECT_EQ(RememberedAnswerKey("Save project warning", 0), "Save project warning");
    EXPECT_EQ(RememberedAnswerKey("Version", 12), "Version12");
    EXPECT_EQ(RememberedAnswerKey("Version", -3), "Version-3");
    EXPECT_EQ(RememberedAnswerKey("", 7), "");
    // The name is cut to 490 characters before the number is added, so long names that differ only
    // in their number keep separate keys.
    EXPECT_EQ(RememberedAnswerKey(std::string(600, 'k'), 1), std::string(490, 'k').append("1"));

    EXPECT_FALSE(IsRememberedAnswer(0));
    EXPECT_FALSE(IsRememberedAnswer(IDYES));  // stored by other means, without a check-box bit
    EXPECT_TRUE(IsRememberedAnswer(IDYES | 0x01000000));
    EXPECT_TRUE(IsRememberedAnswer(IDNO | 0x04000000));

    // The result is the button id joined with the check-box bit: 6 | 0x01000000. The other style
    // bits, such as 0x00800000, are not carried over, and an unticked box leaves the bare id.
    EXPECT_EQ(MessageBoxButtonResult(IDYES, 0x1800024, true), 0x01000006);
    EXPECT_EQ(MessageBoxButtonResult(IDYES, 0x1800024, false), IDYES);
    EXPECT_EQ(MessageBoxButtonResult(IDNO, 0x4800124, true), 0x04000007);
    // Storing takes a ticked box, a key and a check-box bit in the style; the three refusals below
    // drop one of these at a time.
    EXPECT_TRUE(ShouldStoreAnswer(0x1800024, true, "K"));
    EXPECT_FALSE(ShouldStoreAnswer(0x1800024, false, "K"));
    EXPECT_FALSE(ShouldStoreAnswer(0x1800024, true, ""));
    EXPECT_FALSE(ShouldStoreAnswer(0x24, true, "K"));
}

TEST(MessageBoxLogic, CaptionsTranslatedByTheirKeyWithoutAmpersand) {
    // With neither a language nor a custom text, the captions are the built-in English ones,
    // mnemonics included.
    const auto english = MessageBoxCaptions(nullptr, nullptr);
    ASSERT_EQ(english.size(), std::size_t(kCaptionCount));
    EXPECT_EQ(english[kCaptionYesToAll], "Y&es to All");
    EXPECT_EQ(english[kCaptionOK], "OK");
    const std::string custom = "Don't &remind about this version";
    EXPECT_EQ(MessageBoxCaptions(nullptr, &custom)[kCaptionDontShow], custom);

    // The keys are the English captions without their ampersand, so "Y&es to All" is looked up as
    // "Yes to All". The 150-character value tests the length limit, which keeps 99.
    CScratchLanguage language(
        "[XMessageBox]\nYes=&Ja\nYes to All=Ja f\xC3\xBCr &alle\nDon't ask me again=Nicht mehr "
        "fragen\nDon't remind about this version=Nicht mehr erinnern\nCancel=" +
        std::string(150, 'x') + "\n");
    const auto translated = MessageBoxCaptions(language.Get(), nullptr);
    EXPECT_EQ(translated[kCaptionYes], "&Ja");
    EXPECT_EQ(translated[kCaptionYesToAll], "Ja f\xC3\xBCr &alle");
    EXPECT_EQ(translated[kCaptionDontAsk], "Nicht mehr fragen");
    EXPECT_EQ(translated[kCaptionNo], "&No");  // no key: the English caption with its mnemonic
    EXPECT_EQ(translated[kCaptionCancel], std::string(99, 'x'));
    // A custom text replaces all three check-box captions and is itself translated: "Don't &remind
    // about this version" finds its key once the ampersand is removed.
    const auto withCustom = MessageBoxCaptions(language.Get(), &custom);
    for (int c : {kCaptionDontAsk, kCaptionDontTell, kCaptionDontShow})
        EXPECT_EQ(withCustom[c], "Nicht mehr erinnern");
    // An empty custom text counts as none, so the standard caption and its translation stay.
    const std::string empty;
    EXPECT_EQ(MessageBoxCaptions(language.Get(), &empty)[kCaptionDontAsk], "Nicht mehr fragen");
}

// Button sets are mapped onto the few kinds the system box offers, and ids turns a button's
// position back into the answer asked for. Abort/Retry/Ignore borrows the Yes/No/Cancel kind: its
// third button must report IDIGNORE, and captions gives the first one's real meaning. The unknown
// set 0xC becomes a lone OK.
TEST(MessageBoxLogic, SystemBoxStandIns) {
    const SSystemBoxButtons yesNo = SystemBoxButtons(0x1014);
    EXPECT_EQ(yesNo.kind, SSystemBoxButtons::kYesNo);
    EXPECT_EQ(yesNo.ids[0], IDYES);
    EXPECT_EQ(yesNo.ids[1], IDNO);
    const SSystemBoxButtons abort = SystemBoxButtons(0x1012);
    EXPECT_EQ(abort.kind, SSystemBoxButtons::kYesNoCancel);
    EXPECT_EQ(abort.ids[2], IDIGNORE);
    EXPECT_EQ(abort.captions[0], kCaptionAbort);
    EXPECT_EQ(SystemBoxButtons(0x1015).ids[0], IDRETRY);
    EXPECT_EQ(SystemBoxButtons(0x101C).kind, SSystemBoxButtons::kOk);
}

// The box laid out with an 8-point-like font (average width 6, height 13) at 96 DPI: margins 9 x 10,
// button gap 14, buttons at least 81 x 24.
class MessageBoxLayoutTest : public ::testing::Test {
protected:
    // Only the DPI varies; font and screen sizes stay fixed, so a difference at 144 DPI comes from
    // scaling done by the geometry code itself.
    SMessageBoxMetrics Metrics(int dpi = 96) {
        SMessageBoxMetrics m;
        m.averageCharWidth = 6;
        m.fontHeight = 13;
        m.dpiX = m.dpiY = dpi;
        m.screenWidth = 1600;
        m.screenHeight = 1200;
        m.scrollBarWidth = 16;
        return m;
    }
    // The icon flag is derived from the style so that the two agree, but the button count is not:
    // a caller has to pass the number that fits the style, such as 3 for 0x3.
    SMessageBoxInput Input(unsigned style, int textWidth, int textHeight, int buttons = 1) {
        SMessageBoxInput in;
        in.style = style;
        in.hasIcon = MessageBoxIcon(style) != EMessageIcon::None;
        in.captionExtent = 15;
        in.buttonCount = buttons;
        in.textWidth = textWidth;
        in.textHeight = textHeight;
        return in;
    }
};

TEST_F(MessageBoxLayoutTest, DialogUnitsAndTextWidthLimit) {
    EXPECT_EQ(AverageCharWidth(311), 6);  // (311 / 26 + 1) / 2
    const CMessageBoxGeometry g(Metrics());
    // Dialog units are quarters of the character width and eighths of the font height: 6 * 6 / 4 =
    // 9, and 6 * 13 / 8 = 9.75, rounded to 10.
    EXPECT_EQ(g.DluX(6), 9);
    EXPECT_EQ(g.DluY(6), 10);
    EXPECT_EQ(g.TextWidthLimit(false), 600);
    EXPECT_EQ(g.TextWidthLimit(true), 600 - 32 - 18);
    const CMessageBoxGeometry g144(Metrics(144));
    EXPECT_EQ(g144.IconSize(), 48);
    EXPECT_EQ(g144.TextWidthLimit(false), 900);
    SMessageBoxMetrics wide = Metrics();
    wide.screenWidth = 3840;
    // 1280 is a third of this screen. A third of 1600 would be only 533, and there the limit stays
    // at 600.
    EXPECT_EQ(CMessageBoxGeometry(wide).TextWidthLimit(false), 1280);
}

TEST_F(MessageBoxLayoutTest, TextPanelAndRightAlignedButtons) {
    const SMessageBoxLayout l = CMessageBoxGeometry(Metrics()).Layout(Input(0, 200, 26));
    // Two margins of 9 lie on either side of the text: 18 + 200 + 18 = 236. Downwards, 40 + 26 +
    // 30 ends the panel at 96, the button starts 20 lower, and 116 + 24 + 20 gives 160. The button
    // ends 18 from the right edge, so it starts at 236 - 18 - 81 = 137.
    EXPECT_EQ(l.text.x, 18);
    EXPECT_EQ(l.text.y, 40);
    EXPECT_EQ(l.panelBottom, 96);
    EXPECT_EQ(l.width, 236);
    EXPECT_EQ(l.height, 160);
    ASSERT_EQ(l.buttons.size(), 1u);
    EXPECT_EQ(l.buttons[0].x, 137);
    EXPECT_EQ(l.buttons[0].y, 116);
    EXPECT_EQ(l.buttons[0].width, 81);
    EXPECT_EQ(l.buttons[0].height, 24);

    // Three buttons wider than the text: the dialog grows to the row, which ends 2 margins from the right.
    const SMessageBoxLayout three = CMessageBoxGeometry(Metrics()).Layout(Input(0x3, 20, 13, 3));
    EXPECT_EQ(three.width, 3 * 81 + 2 * 14 + 4 * 9);
    EXPECT_EQ(three.buttons[0].x, 18);
    EXPECT_EQ(three.buttons[2].Right(), three.width - 18);
    EXPECT_EQ(three.buttons[1].x - three.buttons[0].Right(), 14);

    // The toolkit's own button size wins when it is larger.
    SMessageBoxInput big = Input(0, 200, 26);
    big.buttonBestWidth = 120;
    big.buttonBestHeight = 34;
    const SMessageBoxLayout b = CMessageBoxGeometry(Metrics()).Layout(big);
    EXPECT_EQ(b.buttons[0].width, 120);
    EXPECT_EQ(b.buttons[0].height, 34);
}

TEST_F(MessageBoxLayoutTest, IconBesideTheTextWhichIsCentredWhenShorter) {
    const SMessageBoxLayout l = CMessageBoxGeometry(Metrics()).Layout(Input(MB_ICONERROR, 200, 13));
    EXPECT_EQ(l.icon.x, 27);
    EXPECT_EQ(l.icon.y, 30);
    EXPECT_EQ(l.icon.width, 32);
    EXPECT_EQ(l.text.x, 18 + 32 + 27);  // 2 margins + icon + 3 margins
    EXPECT_EQ(l.text.y, 30 + (32 - 13) / 2);
    const SMessageBoxLayout tall = CMessageBoxGeometry(Metrics()).Layout(Input(MB_ICONERROR, 200, 100));
    // Text taller than the icon starts level with it instead of being centred, and the panel ends
    // 30 below the text's bottom at 130.
    EXPECT_EQ(tall.text.y, 30);
    EXPECT_EQ(tall.panelBottom, 130 + 30);
    // At 144 DPI the icon is 48 pixels.
    EXPECT_EQ(CMessageBoxGeometry(Metrics(144)).Layout(Input(MB_ICONERROR, 200, 13)).icon.width, 48);
}

TEST_F(MessageBoxLayoutTest, CheckBoxPushesTheButtonsOrTakesItsOwnRow) {
    const CMessageBoxGeometry g(Metrics());
    SMessageBoxInput in = Input(0x1800024, 100, 13, 2);
    in.checkExtent = 200;

    const SMessageBoxLayout pushed = g.Layout(in);
    EXPECT_FALSE(pushed.checkOwnRow);
    EXPECT_EQ(pushed.check.x, 18);
    EXPECT_EQ(pushed.check.width, 218);
    // The row is 18 + 218 + 14 + 176 + 18 = 444 wide, so the buttons start at 250, exactly one gap
    // after the check box ends at 236.
    EXPECT_EQ(pushed.width, 18 + 218 + 14 + 2 * 81 + 14 + 18);
    EXPECT_LE(pushed.check.Right() + 14, pushed.buttons[0].x);
    EXPECT_EQ(pushed.check.y + pushed.check.height / 2, pushed.buttons[0].y + pushed.buttons[0].height / 2);

    // The check box may no longer widen the dialog to stay beside the buttons, so it moves below
    // them.
    in.style |= MB_CHECKNOPUSH;
    const SMessageBoxLayout ownRow = g.Layout(in);
    EXPECT_TRUE(ownRow.checkOwnRow);
    EXPECT_EQ(ownRow.width, 18 + 218 + 18);  // only as wide as the check box needs
    EXPECT_EQ(ownRow.check.y, ownRow.buttons[0].Bottom() + 15);
    EXPECT_EQ(ownRow.height, ownRow.check.Bottom() + 2 * 10 - 3);

    // A short caption beside the buttons needs no row of its own, unless the style asks for one.
    in.checkExtent = 10;
    // MB_CHECKNOPUSH is still set here, which shows that it matters only when the check box does
    // not fit beside the buttons. The next assignment replaces the whole style and so clears it.
    in.textWidth = 400;
    EXPECT_FALSE(g.Layout(in).checkOwnRow);
    in.style = 0x1800024 | MB_CHECKOWNROW;
    EXPECT_TRUE(g.Layout(in).checkOwnRow);
}

TEST_F(MessageBoxLayoutTest, ScrollingTextIsCappedAtHalfTheScreen) {
    const CMessageBoxGeometry g(Metrics());
    const SMessageBoxLayout l = g.Layout(Input(MB_SCROLLTEXT | MB_ICONINFORMATION, 300, 3000 * 15));
    EXPECT_EQ(l.text.height, 600);
    // Scrolling text gets 4 pixels extra in both directions and 16 more in width for the scroll
    // bar; below the cap the height is simply 45 + 4.
    EXPECT_EQ(l.text.width, 300 + 4 + 16);
    const SMessageBoxLayout shortText = g.Layout(Input(MB_SCROLLTEXT, 300, 45));
    EXPECT_EQ(shortText.text.height, 49);
    // Tiny boxes keep a minimum height (70 pixels at 96 DPI, scaled).
    SMessageBoxMetrics tinyFont = Metrics(144);
    // A font this small brings the natural height below the minimum, which is 70 * 144 / 96 = 105
    // here.
    tinyFont.fontHeight = 2;
    tinyFont.averageCharWidth = 2;
    EXPECT_EQ(CMessageBoxGeometry(tinyFont).Layout(Input(0, 5, 2)).height, 105);
}
