/*
 * Checks a key-value store kept in a database file: what readers get for absent keys, what
 * survives reopening or a killed process, and how damaged or uncreatable files are handled. Each
 * test works in a folder of its own, and most open a store directly on a path there. The last test
 * goes through the program-wide store, whose location is global state, so TearDown resets it
 * before deleting the folder.
 */
#include "engine/store/SettingsStore.h"

#include "engine/base/DataDir.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using engine::SettingsStore;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        // The process id separates test programs running side by side, and the counter separates
        // tests within one. The folder is still removed first, because an id can be reused and
        // leave old files under the same name.
        dir_ = fs::temp_directory_path() / ("tq-store-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        engine::SetSettingsPath("");
        engine::SetDataDir("");
        fs::remove_all(dir_);
    }
    std::string File(const std::string& name = "settings.db") const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(SettingsStoreTest, MissingKeysGiveTheReadersDefault) {
    SettingsStore s(File());
    EXPECT_TRUE(s.OnDisk());
    EXPECT_EQ(s.GetInt("Opport", 3), 3);
    EXPECT_EQ(s.GetInt("Quick", 1), 1);
    EXPECT_EQ(s.GetString("lastSign_7", "0"), "0");
    EXPECT_EQ(s.GetString("overCardList"), "");
    // Reading with a default must not store that default, so the key is still absent after the
    // GetInt calls above.
    EXPECT_FALSE(s.HasKey("Opport"));
}

TEST_F(SettingsStoreTest, ValuesSurviveClosingAndReopening) {
    {
        SettingsStore s(File());
        s.SetInt("FirstOpen", 1);
        s.SetInt("CnyLastTime", -45);
        s.SetInt("Big", INT32_MAX);
        s.SetString("OppoTime", "2024-05-01T10:20:30.1234567+08:00");
        s.SetString("overCardList", "[3,1,2]");
        s.SetString("中文", "乐听");
        s.SetString("empty", "");
        s.SetInt("FirstOpen", 2);  // overwrite
    }
    SettingsStore s(File());
    // The defaults in these reads differ from the stored values, so a lost entry cannot pass for a
    // kept one. For "empty", the default "x" tells a stored empty text from a missing key.
    EXPECT_EQ(s.GetInt("FirstOpen", 0), 2);
    EXPECT_EQ(s.GetInt("CnyLastTime", 900), -45);
    EXPECT_EQ(s.GetInt("Big", 0), INT32_MAX);
    EXPECT_EQ(s.GetString("OppoTime", ""), "2024-05-01T10:20:30.1234567+08:00");
    EXPECT_EQ(s.GetString("overCardList", ""), "[3,1,2]");
    EXPECT_EQ(s.GetString("中文", ""), "乐听");
    EXPECT_EQ(s.GetString("empty", "x"), "");
    EXPECT_TRUE(s.HasKey("empty"));
}

TEST_F(SettingsStoreTest, WritesAreVisibleToAnotherConnectionBeforeClosing) {
    // Durability check from outside: a second store on the same file sees each write at once.
    SettingsStore writer(File());
    writer.SetInt("NoviceRedCount", 2);
    SettingsStore reader(File());
    EXPECT_EQ(reader.GetInt("NoviceRedCount", 1), 2);
    // Written while the reader is already open, so the reader must fetch the value anew and not
    // answer from what it saw on opening.
    writer.SetString("lastSign_5", "19700");
    EXPECT_EQ(reader.GetString("lastSign_5", "0"), "19700");
}

// A program killed right after a write (no close, nothing flushed) keeps what it wrote.
TEST_F(SettingsStoreTest, WritesSurviveTheProgramsCrash) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not leave this block, or it would carry on with the remaining tests as a
    // second copy of the program. SIGKILL ends it without running the store's destructor, so only
    // what each Set call had already handed to the system remains.
    if (child == 0) {
        SettingsStore s(File());
        s.SetInt("NowLevel", 7);
        s.SetString("lastSign_5", "19700");
        s.SetInt("NowLevel", 8);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Makes sure that the child reached the kill; an early exit for another reason would make the
    // checks below meaningless.
    ASSERT_TRUE(WIFSIGNALED(status));
    SettingsStore s(File());
    EXPECT_EQ(s.GetInt("NowLevel", 0), 8);
    EXPECT_EQ(s.GetString("lastSign_5", ""), "19700");
}

TEST_F(SettingsStoreTest, AKeyHoldsOneKindOfValue) {
    SettingsStore s(File());
    s.SetString("k", "12");
    EXPECT_EQ(s.GetInt("k", 7), 7);  // a text is not read as an integer
    // Replaces the text under the same key instead of standing beside it: GetString now falls back
    // to "d", and GetInt gives 12.
    s.SetInt("k", 12);
    EXPECT_EQ(s.GetString("k", "d"), "d");
    EXPECT_EQ(s.GetInt("k", 7), 12);
}

TEST_F(SettingsStoreTest, KeysWithQuotesAreDataNotSql) {
    SettingsStore s(File());
    // Pasted into a statement, this key would end the quoted text and drop a table. Reading both
    // keys back shows that it was stored as plain data.
    const std::string key = "x'); DROP TABLE settings; --";
    s.SetInt(key, 5);
    s.SetInt("other", 6);
    EXPECT_EQ(s.GetInt(key, 0), 5);
    EXPECT_EQ(s.GetInt("other", 0), 6);
}

TEST_F(SettingsStoreTest, DeleteKeyAndDeleteAll) {
    SettingsStore s(File());
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    s.DeleteKey("a");
    EXPECT_EQ(s.GetInt("a", -1), -1);
    EXPECT_EQ(s.GetInt("b", -1), 2);
    s.DeleteAll();
    EXPECT_EQ(s.GetInt("b", -1), -1);
}

TEST_F(SettingsStoreTest, AGarbageFileIsMovedAsideAndAFreshStoreWorks) {
    {
        std::ofstream f(File(), std::ios::binary);
        // A fixed pattern, so each run sees the same bytes: 0, 138, 25 and so on, none above 250.
        for (int i = 0; i < 4096; ++i) f.put(static_cast<char>((i * 7919) % 251));
    }
    // Created before the store is opened, since the warning comes while a bad file is being
    // replaced.
    engine::LogCapture log;
    {
        SettingsStore s(File());
        EXPECT_TRUE(s.OnDisk());
        EXPECT_EQ(s.GetInt("FirstOpen", 0), 0);
        s.SetInt("FirstOpen", 1);
        EXPECT_EQ(s.GetInt("FirstOpen", 0), 1);
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "moved aside"));
    EXPECT_TRUE(fs::exists(File() + ".broken-1"));
    EXPECT_EQ(fs::file_size(File() + ".broken-1"), 4096u);  // kept for inspection, not rewritten
    // Opening the path once more shows that the fresh store took over the original file name and
    // really wrote to disk.
    SettingsStore again(File());
    EXPECT_EQ(again.GetInt("FirstOpen", 0), 1);
}

TEST_F(SettingsStoreTest, ADamagedDatabaseIsReplaced) {
    // A file with a header that looks fine but a damaged body.
    {
        SettingsStore s(File());
        // 200 values of 100 characters make the file far longer than the stretch overwritten
        // below, so the damage lies inside it.
        for (int i = 0; i < 200; ++i) s.SetString("key" + std::to_string(i), std::string(100, 'x'));
    }
    {
        // Both in and out are needed: out alone would empty the file. Writing starts at byte 100
        // and covers bytes 100 to 3099, leaving the first 100 as the store wrote them.
        std::fstream f(File(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);
        for (int i = 0; i < 3000; ++i) f.put('\xff');
    }
    engine::LogCapture log;
    SettingsStore s(File());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "moved aside"));
    // Entries of the damaged file are not rescued; the replacement starts empty.
    EXPECT_EQ(s.GetString("key1", "none"), "none");
    s.SetInt("x", 3);
    EXPECT_EQ(s.GetInt("x", 0), 3);
}

TEST_F(SettingsStoreTest, AnUncreatableFileFallsBackToMemory) {
    // The parent "folder" is a plain file: nothing can be created below it.
    { std::ofstream(File("blocker")) << "x"; }
    engine::LogCapture log;
    SettingsStore s(File("blocker") + "/settings.db");
    EXPECT_FALSE(s.OnDisk());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot be created"));
    // The store still answers from memory, so callers can go on reading and writing, but these
    // values end with the object.
    s.SetInt("a", 4);
    EXPECT_EQ(s.GetInt("a", 0), 4);
}

TEST_F(SettingsStoreTest, TheProgramStoreLivesInTheDataFolderAndCanBeMoved) {
    engine::SetDataDir((dir_ / "data").string());
    EXPECT_EQ(engine::SettingsPath(), (dir_ / "data" / "settings.db").string());
    engine::Settings().SetInt("Opport", 2);
    // The test never creates the "data" folder itself, so its existence shows that the store makes
    // the missing folder.
    EXPECT_TRUE(fs::exists(dir_ / "data" / "settings.db"));

    engine::SetSettingsPath(File("moved.db"));
    EXPECT_EQ(engine::Settings().GetInt("Opport", 3), 3);  // a different file
    engine::Settings().SetInt("Opport", 1);
    engine::SetSettingsPath("");
    // Back on the first file, which still holds 2; the 1 went to moved.db. Each change of path
    // therefore has to close the old store and open the other one.
    EXPECT_EQ(engine::Settings().GetInt("Opport", 3), 2);
    // Closes the program-wide store while its folder still exists, ahead of the removal in
    // TearDown.
    engine::CloseSettings();
}

}  // namespace
