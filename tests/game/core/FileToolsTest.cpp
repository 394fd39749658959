/*
 * Exercises the file helpers on real files in a temporary folder: writing, appending, copying,
 * reading, and finding a file by its name without the suffix. A separate test checks the order in
 * which HelpTool walks an element tree.
 */
#include "game/core/FileTools.h"

#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "game/core/Utils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
class FileToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/tq-files-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};
}  // namespace

TEST_F(FileToolsTest, SaveAppendReadAndSuffixes) {
    std::string base = dir_ + "/notes";
    EXPECT_TRUE(FileTools::SaveTextToFile(base + ".json", "乐听"));
    EXPECT_TRUE(FileTools::AppendTextToFile(base + ".json", "猜歌"));
    EXPECT_EQ(FileTools::ReadTextFromFile(base + ".json").value_or(""), "乐听猜歌");
    EXPECT_TRUE(FileTools::SaveTextToFile(base + ".json", "new"));
    EXPECT_EQ(FileTools::ReadTextFromFileIgnoreSuffix(base).value_or(""), "new");
    EXPECT_TRUE(FileTools::IsFileExistIgnoreSuffix(base));
    EXPECT_FALSE(FileTools::IsFileExist(base));
    // Both notes.json and notes.txt exist from here on, and .txt is tried before .json.
    FileTools::SaveTextToFile(base + ".txt", "first suffix wins");
    EXPECT_EQ(FileTools::ReadTextFromFileIgnoreSuffix(base).value_or(""), "first suffix wins");
    EXPECT_FALSE(FileTools::ReadTextFromFileIgnoreSuffix(dir_ + "/none").has_value());
    EXPECT_TRUE(FileTools::CopyFile(base + ".txt", dir_ + "/copy"));
    EXPECT_EQ(FileTools::ReadTextFromFile(dir_ + "/copy").value_or(""), "first suffix wins");
}

TEST_F(FileToolsTest, ReadingAMissingFileCreatesItEmpty) {
    // The fallback "x" tells the two outcomes apart: an empty string means the read succeeded,
    // while no value would give "x".
    EXPECT_EQ(FileTools::ReadTextFromFile(dir_ + "/fresh.txt").value_or("x"), "");
    EXPECT_TRUE(FileTools::IsFileExist(dir_ + "/fresh.txt"));
}

TEST_F(FileToolsTest, ErrorsAreLoggedAndReported) {
    engine::LogCapture log;
    EXPECT_FALSE(FileTools::SaveTextToFile(dir_ + "/no/such/folder/file.txt", "x"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no/such/folder/file.txt"));
    // Reading creates a missing file but not its missing folders, so here there is no value at
    // all.
    EXPECT_FALSE(FileTools::ReadTextFromFile(dir_ + "/no/such/folder/file.txt").has_value());
    EXPECT_FALSE(FileTools::CopyFile(dir_ + "/missing", dir_ + "/copy"));
}

TEST(HelpTool, AllChildrenDepthFirst) {
    auto root = engine::Element::CreateDetached("root");
    auto a = std::make_unique<engine::Element>("a");
    a->AddChild(std::make_unique<engine::Element>("a1"));
    root->AddChild(std::move(a));
    root->AddChild(std::make_unique<engine::Element>("b"));
    std::vector<std::string> names;
    for (auto* e : HelpTool::GetAllChild(root.get(), true)) names.push_back(e->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"root", "a", "a1", "b"}));
    // With false the root itself is left out, which leaves a, a1 and b.
    EXPECT_EQ(HelpTool::GetAllChild(root.get(), false).size(), 3u);
}
