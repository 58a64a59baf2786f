/*
 * Checks how the engine names, stores and removes temporary files, from single calls up to whole
 * handles. The lower tests work in a TempDir of their own and cover numbering, path length, the
 * 16-bit buffer format, seeking and deletion. The handle tests first point XDG_DATA_HOME at a
 * fresh folder, because StitchCreate makes the handle's temporary folder beneath it. The file
 * counter belongs to the shared engine state, so a test that expects certain numbers must set it
 * first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineHost.h"
#include "EngineState.h"
#include "FileIO.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "TempDir.h"
#include "TempFile.h"

using namespace stitch;

namespace fs = std::filesystem;

namespace {

// The unnamed stream closes at the end of the statement, so the one-byte file is complete on
// return.
void Touch(const std::string& path) {
    std::ofstream(path).put('x');
}

TEST(TempFile, NumberingSkipsTakenNames) {
    testhost::TempDir dir;
    Touch(dir.Path() + "/0");
    Touch(dir.Path() + "/1");
    // Set explicitly because other tests create temporary files too and move the same counter.
    Engine().tempFileCounter = 0;
    EXPECT_EQ(CreateTempFile(dir.Path().c_str()), 2);
    EXPECT_EQ(Engine().tempFileCounter, 3);
    EXPECT_TRUE(fs::exists(dir.Path() + "/2"));
    EXPECT_EQ(CreateTempFile(dir.Path().c_str()), 3);
    // A failed creation answers -1 and must not use up a number.
    const int64_t before = Engine().tempFileCounter;
    EXPECT_EQ(CreateTempFile((dir.Path() + "/no-such-folder").c_str()), -1);
    EXPECT_EQ(Engine().tempFileCounter, before);
}

TEST(TempFile, PathsThatDoNotFitAreRefused) {
    char out[kStitchNameSize];
    ASSERT_TRUE(MakeTempPath("/tmp/ZQV_Tmp", 42, out));
    EXPECT_STREQ(out, "/tmp/ZQV_Tmp/42");
    // With the slash, the digits and the ending zero, 12345 needs 1018 + 1 + 5 + 1 = 1025 bytes
    // and is refused, while 7 needs 1021 and fits.
    const std::string longFolder(1018, 'a');
    EXPECT_TRUE(MakeTempPath(longFolder.c_str(), 12345, out) == false);
    EXPECT_TRUE(MakeTempPath(longFolder.c_str(), 7, out));  // 1018 + 2 bytes fit
    // Non-ASCII folders give complete UTF-8 paths.
    ASSERT_TRUE(MakeTempPath("/tmp/Fotos \xc3\xa9t\xc3\xa9", 3, out));
    EXPECT_STREQ(out, "/tmp/Fotos \xc3\xa9t\xc3\xa9/3");
}

TEST(TempFile, Buffer16LayoutAndShortFiles) {
    testhost::TempDir dir;
    // 60000 lies above the signed 16-bit range, so a signed conversion on the way would show.
    const uint16_t samples[10] = {1, 2, 3, 4, 5, 60000, 7, 8, 9, 10};
    ASSERT_TRUE(SaveTempBuffer16(dir.Path().c_str(), 9, samples, 5, 2));
    // A 16-byte header comes before the samples, and 5 x 2 samples of two bytes make 20 more.
    EXPECT_EQ(fs::file_size(dir.Path() + "/9"), 16u + 20u);
    uint16_t* back = nullptr;
    uint64_t w = 0, h = 0;
    ASSERT_TRUE(LoadTempBuffer16(dir.Path().c_str(), 9, &back, &w, &h));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(std::memcmp(back, samples, sizeof samples), 0);
    // The loaded buffer belongs to the caller and is released with delete[].
    delete[] back;

    // One byte short of the size the header asks for: the load must fail and leave the pointer
    // null, not hand back a partial buffer.
    fs::resize_file(dir.Path() + "/9", 16 + 19);
    back = nullptr;
    EXPECT_FALSE(LoadTempBuffer16(dir.Path().c_str(), 9, &back, &w, &h));
    EXPECT_EQ(back, nullptr);
    EXPECT_FALSE(LoadTempBuffer16(dir.Path().c_str(), 10, &back, &w, &h));
}

TEST(FileLayer, SeekReadWrite) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/f";
    FileRef f = CreateFileForWrite(path.c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(WriteFile(f.get(), "abcdef", 6), 6);
    // Origin 2 counts from the end, 0 from the start and 1 from the current position. Seeking 100
    // past the end of six bytes stops at 6, and an unknown origin answers -1.
    EXPECT_EQ(SeekFile(f.get(), 100, 2), 6);
    EXPECT_EQ(SeekFile(f.get(), 2, 0), 2);
    EXPECT_EQ(SeekFile(f.get(), 1, 1), 3);
    EXPECT_EQ(SeekFile(f.get(), 0, 7), -1);
    CloseFile(f);
    // Rewriting from the start does not shorten the file.
    f = CreateFileForWrite(path.c_str());
    EXPECT_EQ(WriteFile(f.get(), "XY", 2), 2);
    CloseFile(f);
    f = OpenFile(path.c_str(), 1);
    // Zero-filled, so the six bytes read end in a zero for the string comparison.
    char buf[16] = {};
    EXPECT_EQ(ReadFile(f.get(), buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "XYcdef");
    // At the end of the file a read answers -1, not 0.
    EXPECT_EQ(ReadFile(f.get(), buf, 1), -1);
    EXPECT_FALSE(OpenFile((dir.Path() + "/none").c_str(), 1));
    EXPECT_FALSE(OpenFile((dir.Path() + "/none").c_str(), 0));
}

TEST(FileLayer, DeletePathRefusesEmptyAndRoot) {
    EXPECT_FALSE(DeletePath(""));
    EXPECT_FALSE(DeletePath(nullptr));
    EXPECT_FALSE(DeletePath("/"));
    EXPECT_FALSE(DeletePath("//"));
    // This path leads back to the root, so comparing the text with "/" would not be enough to
    // refuse it.
    EXPECT_FALSE(DeletePath("/tmp/.."));
    testhost::TempDir dir;
    fs::create_directories(dir.Path() + "/a/b");
    Touch(dir.Path() + "/a/b/c");
    EXPECT_TRUE(DeletePath((dir.Path() + "/a/").c_str()));
    EXPECT_FALSE(fs::exists(dir.Path() + "/a"));
    EXPECT_TRUE(StringsEqual("x", "x"));
    EXPECT_FALSE(StringsEqual("x", "y"));
}

class TempFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_old = old ? old : "";
        // Remembers unset apart from empty, so that TearDown can restore either state exactly.
        m_hadOld = old != nullptr;
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld) {
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // As a member it exists before SetUp reads its path and is removed only after TearDown has
    // restored the variable.
    testhost::TempDir dataHome;
    testhost::EngineHost host;

  private:
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(TempFolderTest, EachHandleHasItsOwnFolderDeletedWithIt) {
    StitchCallbacks table = host.Table();
    StitchHandle a = StitchCreate(0, 0, 0, &table);
    StitchHandle b = StitchCreate(0, 0, 0, &table);
    ASSERT_TRUE(a && b);
    const std::string shared = dataHome.Path() + "/Tarvisso/ZQV_Tmp";
    const std::string pa = a->tempPath, pb = b->tempPath;
    EXPECT_EQ(fs::path(pa).parent_path(), fs::path(shared));
    EXPECT_NE(pa, pb);
    EXPECT_STREQ(a->tempFolder.path, a->tempPath);
    struct stat st;
    ASSERT_EQ(::stat(pa.c_str(), &st), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Leaves a file inside, so destroying the handle has to delete a folder that is not empty.
    const int64_t n = CreateTempFile(a->tempFolder.path);
    ASSERT_GE(n, 0);
    StitchDestroy(a);
    EXPECT_FALSE(fs::exists(pa));
    EXPECT_TRUE(fs::exists(pb));
    EXPECT_TRUE(fs::exists(shared));
    StitchDestroy(b);
    EXPECT_FALSE(fs::exists(pb));
}

TEST_F(TempFolderTest, NoFolderNoHandle) {
    // A data folder that is a file cannot hold the temporary folder.
    ::setenv("XDG_DATA_HOME", (dataHome.Path() + "/file").c_str(), 1);
    // Must come before StitchCreate, since a path that did not exist yet could simply be created
    // as a folder.
    Touch(dataHome.Path() + "/file");
    StitchCallbacks table = host.Table();
    EXPECT_EQ(StitchCreate(0, 0, 0, &table), nullptr);
}

TEST_F(TempFolderTest, ElementFilesAreDeletedAndForgotten) {
    StitchCallbacks table = host.Table();
    StitchHandle h = StitchCreate(0, 0, 0, &table);
    ASSERT_NE(h, nullptr);
    CStitchElement e;
    e.warpedImageId = CreateTempFile(h->tempFolder.path);
    e.wrapMaskId = CreateTempFile(h->tempFolder.path);
    char p1[kStitchNameSize], p2[kStitchNameSize];
    // The paths are built before the deletion, because DeleteElementTempFiles sets both ids to -1
    // and the names could not be formed afterwards.
    MakeTempPath(h->tempPath, e.warpedImageId, p1);
    MakeTempPath(h->tempPath, e.wrapMaskId, p2);
    ASSERT_TRUE(fs::exists(p1) && fs::exists(p2));
    DeleteElementTempFiles(h, &e);
    EXPECT_FALSE(fs::exists(p1) || fs::exists(p2));
    EXPECT_EQ(e.warpedImageId, -1);
    EXPECT_EQ(e.wrapMaskId, -1);
    StitchDestroy(h);
}

}  // namespace
