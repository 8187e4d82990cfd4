#include "platform/message_sink.h"

#include <gtest/gtest.h>

TEST(MessageSink, HeadlessTakesTheDefaultButton) {
    struct Case {
        unsigned style;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultAnswer(c.style), c.answer) << std::hex << c.style;
    }
}

TEST(MessageSink, InstalledSinkReceivesBoxesAndLines) {
    struct CRecorder : IMessageSink {
        std::string last;
        int Show(const std::string& text, const std::string& caption, unsigned) override {
            last = caption + ":" + text;
            return IDNO;
        }
        void Log(const std::string& line) override { last = "log:" + line; }
    } recorder;
    SetMessageSink(&recorder);
    EXPECT_EQ(ShowMessage("Save?", MB_YESNO), IDNO);
    EXPECT_EQ(recorder.last, "Lumivex:Save?");
    LogLine("done");
    EXPECT_EQ(recorder.last, "log:done");
    SetMessageSink(nullptr);
}
