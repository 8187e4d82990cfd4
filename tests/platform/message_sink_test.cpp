/*
 * Checks which answer a box gets when nobody can click, how boxes and log lines reach an installed
 * sink, and how one thread's boxes are held for another to show. The sink is installed as a
 * pointer to a recorder on the test's stack. Each test that installs one therefore sets it back to
 * null before the recorder is destroyed.
 */
#include "platform/message_sink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(MessageSink, HeadlessTakesTheDefaultButton) {
    struct Case {
        unsigned style;
        int answer;
    };
    // The button set and the default-button bits decide together: MB_YESNOCANCEL with
    // MB_DEFBUTTON3 picks the third button, Cancel. The icon bits do not matter.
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
            // Differs from IDYES, the default for MB_YESNO, so the returned answer proves that the
            // sink was asked.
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

// A worker whose boxes are held: each takes its default answer at once and reaches the user only when
// the waiting thread shows them, in order; its log lines go out as they come; other threads are not held.
TEST(MessageSink, HeldBoxesAreShownLaterByTheThreadThatShowsThem) {
    struct CRecorder : IMessageSink {
        std::mutex mutex;
        std::vector<std::string> events;
        int Show(const std::string& text, const std::string&, unsigned) override {
            std::lock_guard lock(mutex);
            events.push_back((std::this_thread::get_id() == main ? "main box:" : "other box:") + text);
            return IDNO;
        }
        void Log(const std::string& line) override {
            std::lock_guard lock(mutex);
            events.push_back("log:" + line);
        }
        // Set while the recorder is constructed, so it holds the id of the thread that runs the
        // test.
        std::thread::id main = std::this_thread::get_id();
    } recorder;
    SetMessageSink(&recorder);
    std::vector<CHeldMessages::Box> held;
    std::vector<int> answers;
    std::thread worker([&] {
        CHeldMessages hold;
        answers.push_back(ShowMessage("first", MB_YESNO));
        LogLine("a line");
        answers.push_back(ShowMessage("second", MB_OKCANCEL | MB_DEFBUTTON2, "Caption"));
        // Taken out while hold still exists, as it is destroyed when the lambda ends. The join
        // makes held and answers readable afterwards.
        held = hold.Take();
    });
    worker.join();
    std::thread([] { ShowMessage("not held"); }).join();
    // These are the default buttons; the recorder would have answered IDNO to both.
    EXPECT_EQ(answers, (std::vector<int>{IDYES, IDCANCEL}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"log:a line", "other box:not held"}));
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].caption, "Caption");
    CHeldMessages::ShowHeld(held);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"log:a line", "other box:not held", "main box:first",
                                                          "main box:second"}));
    SetMessageSink(nullptr);
}
