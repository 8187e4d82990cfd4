// Damaged project files from outside: flipped bytes, cut files and wild values in a saved project and
// in its text must load or fail cleanly (run under AddressSanitizer by scripts/test-asan), and a load
// that fails must leave the document as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "document/project_file_helpers.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "foundation/ini_file.h"

using namespace project_test;

namespace {

// A small scene that still uses every section: a text block with an inline picture, a card with a side
// picture and non-default settings.
std::string SaveSmallProject(CProjectFixture& f) {
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    v.SetObjectModel(CPellanorView::kTextType, 0, 0, 0);
    CTextureSlot slot;
    slot.m_slotId = 1;
    slot.m_spec = f.Picture("blue.png", 0xFF0000FF);
    std::vector<CTextureSlot*> textures{&slot};
    v.SetObjectText(kTwoLineRtf, &textures, 1, 0, 0);
    const int card = v.AddObject(CProjectFixture::kCardType, 1, 0);
    v.SetSideImage(0, f.Picture("red.png", 0xFFFF0000), 1, card, 0);
    v.SetShadowIntensity(0.3f, 0);
    v.SetImageWidth(300);
    v.SuspendUndo(0, 0);
    const std::string path = f.folder / "small.lvp";
    EXPECT_EQ(v.SaveProject(path, ""), 1);
    return path;
}

std::string MutateText(const std::string& text, std::mt19937& rng) {
    static const char kChars[] = "[]=\n\r,;|#<>{}-0123456789x\\";
    std::string t = text;
    switch (rng() % 4) {
        case 0:  // characters replaced by ones that mean something to the reader
            for (unsigned i = 0, n = 1 + rng() % 12; i < n && !t.empty(); ++i)
                t[rng() % t.size()] = kChars[rng() % (sizeof kChars - 1)];
            break;
        case 1:  // cut
            t.resize(rng() % (t.size() + 1));
            break;
        case 2: {  // a number replaced by an extreme one
            static const char* const kWild[] = {"-1",          "0",     "2147483647", "-2147483648",
                                                "99999999999", "1e308", "nan"};
            const std::size_t eq = t.find('=', rng() % t.size());
            if (eq != std::string::npos) {
                const std::size_t end = t.find('\n', eq);
                t.replace(eq + 1, (end == std::string::npos ? t.size() : end) - eq - 1, kWild[rng() % 7]);
            }
            break;
        }
        default: {  // a line repeated elsewhere
            const std::size_t from = rng() % t.size();
            const std::size_t end = t.find('\n', from);
            const std::string line =
                t.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
            t.insert(rng() % t.size(), line);
            break;
        }
    }
    return t;
}

}  // namespace

TEST(ProjectMutation, DamagedFilesLoadOrFailCleanly) {
    CProjectFixture f;
    const std::string path = SaveSmallProject(f);
    CStaticGLView& v = f.View();
    const std::string bytes = CScratchFolder::Read(path);
    ASSERT_GT(bytes.size(), 64u);
    std::mt19937 rng(20261214);
    const std::string damaged = f.folder / "damaged.lvp";
    int failed = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::string b = bytes;
        if (round % 3 == 2) {
            b.resize(rng() % b.size());
        } else {
            for (unsigned i = 0, n = 1 + rng() % 6; i < n; ++i)
                b[rng() % b.size()] ^= static_cast<char>(1u << (rng() % 8));
        }
        CScratchFolder::Write(damaged, b);
        const std::string before = f.Document();
        const int result = v.LoadProject(damaged, "", 0, 0, 1);
        if (result != 0) {
            ++failed;
            EXPECT_EQ(f.Document(), before);
        }
        EXPECT_EQ(v.GetUndoSuspendCount(), 0);
        f.TakeBoxes();
    }
    EXPECT_GT(failed, 0);
}

TEST(ProjectMutation, DamagedTextReadsOrFailsCleanly) {
    CProjectFixture f;
    const std::string path = SaveSmallProject(f);
    CStaticGLView& v = f.View();
    const std::string text = CProjectFixture::ProjectText(path);
    ASSERT_FALSE(text.empty());
    CIniFile undoForm;
    v.WriteProject(undoForm, 0, "", "");
    const std::string undoText = undoForm.GetText();
    std::mt19937 rng(7);
    const std::string damaged = f.folder / "damaged.lvp";
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 0) {
            // The file form through the loader, inside a good archive.
            const std::string t = MutateText(text, rng);
            std::remove(damaged.c_str());
            {
                CDataArchive archive(damaged, 1);
                archive.AddEntryFromMemory(t.data(), t.size(), "project.ini");
            }
            const std::string before = f.Document();
            if (v.LoadProject(damaged, "", 0, 0, 1) != 0) EXPECT_EQ(f.Document(), before);
        } else {
            // The undo form straight into the reader, as an undo step does.
            const std::string t = MutateText(undoText, rng);
            CIniFile ini;
            ini.Parse(t.data(), t.size());
            v.SuspendUndo(1, 0);
            v.ReadProject(ini, 0, "", 0, 1, "");
            v.SuspendUndo(0, 0);
        }
        EXPECT_GE(v.GetScene().GetObjectCount(), 1);
        f.TakeBoxes();
    }
}
