/*
 * Checks a most-recent-first list of texts, from adding and removing items to its numbered values
 * in the registry, and the registry helpers below it. The fixture points the registry store at a
 * scratch folder, Seed fills the key, and Values reads it back for comparison. Load also makes a
 * list remember its key, and the destructor of such a list saves to it, so the scope of a list
 * decides when the stored values change.
 */
#include "foundation/history_list.h"

#include <gtest/gtest.h>

#include "foundation/registry_helpers.h"
#include "support/scratch_folder.h"

namespace {

const char* const kKey = "Software\\Tellivar Development\\Lumivex\\Projects history";

class HistoryListTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFolder(m_folder.Path()); }
    void TearDown() override {
        // m_folder is destroyed after TearDown, so the store is pointed away from its path first.
        SetRegistryFolder(m_folder.Path() + "/unused");
        RegFlushCache();
    }

    // Replaces the key's values by `values` (name, text).
    static void Seed(const std::vector<std::pair<std::string, std::string>>& values) {
        // Without this, values left by the previous case of a loop would mix with the new ones.
        RegDeleteTree(HKEY_CURRENT_USER, kKey);
        HKEY key = CreateRegKey(HKEY_CURRENT_USER, kKey);
        // A failed ASSERT returns from Seed alone and the calling test runs on; it also requires
        // that Seed returns void.
        ASSERT_NE(key, nullptr);
        for (const auto& [name, text] : values) ASSERT_TRUE(WriteRegString(key, name, text));
        RegCloseKey(key);
    }
    // The key's values as "name=text" in the store's order.
    static std::vector<std::string> Values() {
        std::vector<std::string> out;
        HKEY key = OpenRegKey(HKEY_CURRENT_USER, kKey);
        // A missing key and a key without values both give an empty result.
        if (!key) return out;
        std::string name;
        for (std::size_t i = 0; RegEnumValue(key, i, &name) == ERROR_SUCCESS; ++i)
            out.push_back(name + "=" + ReadRegString(key, name, "?"));
        RegCloseKey(key);
        return out;
    }

    CScratchFolder m_folder;
};

}  // namespace

// A list compares its items exactly: file names in other letter case are other files and both stay.
// A list of texts that ignores case (gradients) replaces the item in other letter case instead.
TEST_F(HistoryListTest, AddMovesInsertsAndDrops) {
    for (const bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase ? "ignoring case" : "exact");
        CHistoryList list;
        list.SetIgnoreCase(ignoreCase);
        list.SetMaxCount(10);
        // Added from 9 down to 0, so that file0 ends in front and index i holds file i.
        for (int i = 9; i >= 0; --i) list.Add("/p/file" + std::to_string(i) + ".lvp");
        list.Add("");
        ASSERT_EQ(list.GetCount(), 10);
        list.Add("/p/file2.lvp");  // third place: moved to the front
        EXPECT_EQ(list.GetCount(), 10);
        EXPECT_EQ(list.GetAt(0), "/p/file2.lvp");
        // The order is now 2, 0, 1, 3 and so on: items behind the old place of the moved one keep
        // their index.
        EXPECT_EQ(list.GetAt(3), "/p/file3.lvp");
        // Compared exactly this is an eleventh item, so file9 drops off the end and file8 becomes
        // the last. Ignoring case, it replaces file2 in front and nothing is dropped.
        list.Add("/P/FILE2.LVP");  // other letter case
        EXPECT_EQ(list.GetCount(), 10);
        EXPECT_EQ(list.GetAt(0), "/P/FILE2.LVP");
        EXPECT_EQ(list.GetAt(1), ignoreCase ? "/p/file0.lvp" : "/p/file2.lvp");
        EXPECT_EQ(list.GetAt(9), ignoreCase ? "/p/file9.lvp" : "/p/file8.lvp");  // full: the oldest goes
        // Remove compares as Add does: ignoring case it takes the front item in capitals, while
        // the exact list loses its second item and keeps the front one.
        list.Remove("/p/file2.lvp");
        EXPECT_EQ(list.GetCount(), 9);
        EXPECT_EQ(list.GetAt(0), ignoreCase ? "/p/file0.lvp" : "/P/FILE2.LVP");
        EXPECT_EQ(list.GetAt(-1), "");
        EXPECT_EQ(list.GetAt(99), "");
    }
}

TEST_F(HistoryListTest, ShortenedForMenus) {
    CHistoryList list;
    list.Add("abcdefghijklmnopqrst");
    list.Add("short");
    // A text over the limit keeps its end after three dots: limit 10 leaves the last 8 characters
    // here, and limit 12 below leaves the last 10.
    EXPECT_EQ(list.GetShortened(1, 10), "...mnopqrst");
    EXPECT_EQ(list.GetShortened(0, 10), "short");
    EXPECT_EQ(list.GetShortened(5, 10), "");
    // Characters, not bytes: a Cyrillic path is cut between characters, and one of ten characters
    // (twenty bytes) stays whole.
    list.Add("/home/u/Проекты/мой_проект.lvp");
    EXPECT_EQ(list.GetShortened(0, 12), "...проект.lvp");
    list.Add("проект.lvp");
    EXPECT_EQ(list.GetShortened(0, 10), "проект.lvp");
}

TEST_F(HistoryListTest, LoadFollowsTheNumberingRules) {
    // One stored state with what is expected at three moments: the items in memory, the key while
    // the list is still alive, and the key after its destructor has saved.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<std::string> items;
        std::vector<std::string> afterLoad;  // the key's values after the load
        std::vector<std::string> afterSave;  // ... and after the save
    };
    // In these cases Load itself alters the key only when both numberings are present. Closing a
    // gap and converting the older names wait for the save, which numbers from History.00 and
    // drops leftovers such as History.05.
    const Case cases[] = {
        {"reading stops at a gap",
         {{"History.00", "a"}, {"History.01", "b"}, {"History.02", "c"}, {"History.05", "f"}},
         {"a", "b", "c"},
         {"History.00=a", "History.01=b", "History.02=c", "History.05=f"},
         {"History.00=a", "History.01=b", "History.02=c"}},
        {"leading gaps are skipped",
         {{"History.03", "d"}, {"History.04", "e"}},
         {"d", "e"},
         {"History.03=d", "History.04=e"},
         {"History.00=d", "History.01=e"}},
        {"the older numbering is converted",
         {{"History.0", "a"}, {"History.1", "b"}, {"History.2", "c"}},
         {"a", "b", "c"},
         {"History.0=a", "History.1=b", "History.2=c"},
         {"History.00=a", "History.01=b", "History.02=c"}},
        {"both numberings: the new one is read and the older removed",
         {{"History.0", "old0"}, {"History.1", "old1"}, {"History.00", "a"}, {"History.01", "b"}},
         {"a", "b"},
         {"History.00=a", "History.01=b"},
         {"History.00=a", "History.01=b"}},
        {"an empty older first value is removed",
         {{"History.0", ""}, {"History.00", "a"}},
         {"a"},
         {"History.00=a"},
         {"History.00=a"}},
    };
    for (const auto& c : cases) {
        Seed(c.stored);
        {
            CHistoryList list;
            list.SetMaxCount(10);
            list.Load(HKEY_CURRENT_USER, kKey);
            EXPECT_EQ(list.GetItems(), c.items) << c.what;
            EXPECT_EQ(Values(), c.afterLoad) << c.what;
        }  // the destructor saves
        EXPECT_EQ(Values(), c.afterSave) << c.what;
    }
}

TEST_F(HistoryListTest, MigrationKeepsCurrentValuesThatShareANameWithTheOlderNumbering) {
    // From index 10 on both numberings write the same name: "History.10" is the current list's eleventh
    // item and must survive the clean-up of the older numbering.
    std::vector<std::pair<std::string, std::string>> stored = {{"History.0", "stale"}};
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "History.%02d", i);
        stored.emplace_back(name, "item" + std::to_string(i));
    }
    Seed(stored);
    CHistoryList list;
    // Set before Load, so that all twelve stored items fit.
    list.SetMaxCount(12);
    list.Load(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(list.GetCount(), 12);
    HKEY key = OpenRegKey(HKEY_CURRENT_USER, kKey);
    EXPECT_EQ(ReadRegString(key, "History.10", ""), "item10");
    EXPECT_EQ(ReadRegString(key, "History.11", ""), "item11");
    EXPECT_FALSE(RegValueExists(key, "History.0"));
    RegCloseKey(key);

    // Reloading gives the same twelve items.
    CHistoryList again;
    // The first list is still alive and has not saved, so this one reads the key as the first Load
    // left it.
    again.SetMaxCount(12);
    again.Load(HKEY_CURRENT_USER, kKey);
    EXPECT_EQ(again.GetItems(), list.GetItems());
}

TEST_F(HistoryListTest, SaveTrimsAndUnloadedListsWriteNothing) {
    {
        // This list was given no key by a Load or Save, so its destructor has nowhere to write and
        // the key stays missing.
        CHistoryList never;
        never.Add("x");
    }
    EXPECT_EQ(OpenRegKey(HKEY_CURRENT_USER, kKey), nullptr);

    CHistoryList list;
    list.SetMaxCount(5);
    list.Load(HKEY_CURRENT_USER, kKey);  // missing key: empty list, key remembered
    EXPECT_EQ(list.GetCount(), 0);
    // The last item added stands in front, so the list reads a, b, c, d, e.
    for (const char* item : {"e", "d", "c", "b", "a"}) list.Add(item);
    list.Save();
    EXPECT_EQ(Values().size(), 5u);
    list.Remove("a");
    list.Remove("b");
    list.Save(HKEY_CURRENT_USER, kKey);
    // Five values were stored before; saving three items also removes History.03 and History.04.
    EXPECT_EQ(Values(), (std::vector<std::string>{"History.00=c", "History.01=d", "History.02=e"}));
}

TEST_F(HistoryListTest, RegistryHelpers) {
    EXPECT_EQ(CreateRegKey(nullptr, "x"), nullptr);
    EXPECT_EQ(OpenRegKey(HKEY_CURRENT_USER, "Software\\Missing"), nullptr);
    HKEY key = CreateRegKey(HKEY_CURRENT_USER, "Software\\Helpers");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(WriteRegString(key, "s", "text"));
    EXPECT_TRUE(WriteRegDword(key, "d", 50));
    const char expand[] = "%HOME%";
    // sizeof counts the terminating zero, which is stored as part of the value.
    ASSERT_EQ(RegSetValueEx(key, "e", REG_EXPAND_SZ, expand, sizeof expand), ERROR_SUCCESS);
    const char inner[] = "ab\0cd";
    // Six bytes are stored, with a zero in the middle and one at the end.
    ASSERT_EQ(RegSetValueEx(key, "z", REG_SZ, inner, sizeof inner), ERROR_SUCCESS);

    EXPECT_EQ(ReadRegString(key, "s", "def"), "text");
    EXPECT_EQ(ReadRegString(key, "e", "def"), "def");  // not a plain string
    EXPECT_EQ(ReadRegString(key, "d", "def"), "def");
    // A null default reads as an empty text.
    EXPECT_EQ(ReadRegString(key, "missing", nullptr), "");
    EXPECT_EQ(ReadRegString(key, "z", ""), "ab");  // cut at the first zero
    EXPECT_TRUE(RegValueExists(key, "e"));
    EXPECT_FALSE(RegValueExists(key, "missing"));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(RegQueryValueEx(key, "s", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data.size(), 5u);  // with its terminating zero
    ASSERT_EQ(RegQueryValueEx(key, "d", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    // The 32-bit number is stored low byte first, and these four bytes replace the five that data
    // held from the query before.
    EXPECT_EQ(data, (std::vector<BYTE>{50, 0, 0, 0}));
    RegCloseKey(key);
}
