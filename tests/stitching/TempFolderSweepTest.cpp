// The folders of handles whose process was killed are removed by the next handle; a folder
// whose owner lives is never touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A process that holds a handle (with a temporary file in its folder) until it is killed
// or its parent closes the pipe.
class HandleOwner {
  public:
    explicit HandleOwner(testhost::EngineHost& host) {
        int report[2], hold[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            StitchCallbacks table = host.Table();
            StitchHandle h = StitchCreate(0, 0, 0, &table);
            std::string path = h ? h->tempPath : "";
            Engine().tempFileCounter = 0;
            if (h) CreateTempFile(h->tempFolder.path);
            path += '\n';
            if (::write(report[1], path.data(), path.size()) < 0) ::_exit(2);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char c;
        while (::read(report[0], &c, 1) == 1 && c != '\n') m_folder += c;
        ::close(report[0]);
    }
    ~HandleOwner() {
        if (m_hold >= 0) ::close(m_hold);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HandleOwner(const HandleOwner&) = delete;
    HandleOwner& operator=(const HandleOwner&) = delete;

    const std::string& Folder() const { return m_folder; }
    // Ends the process by the signal; true when it ended by it.
    bool Kill(int signal) {
        if (m_pid <= 0 || ::kill(m_pid, signal) != 0) return false;
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
               WTERMSIG(status) == signal;
    }

  private:
    pid_t m_pid = -1;
    int m_hold = -1;
    std::string m_folder;
};

class TempFolderSweep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld) {
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    StitchHandle NewHandle() {
        StitchCallbacks table = host.Table();
        return StitchCreate(0, 0, 0, &table);
    }
    std::string Shared() const { return dataHome.Path() + "/Tarvisso/ZQV_Tmp"; }

    testhost::TempDir dataHome;
    testhost::EngineHost host;

  private:
    std::string m_old;
    bool m_hadOld = false;
};

TEST_P(TempFolderSweep, FolderOfAKilledProcessGoesWithTheNextHandle) {
    HandleOwner owner(host);
    ASSERT_FALSE(owner.Folder().empty());
    ASSERT_TRUE(fs::exists(owner.Folder() + "/0"));
    ASSERT_TRUE(owner.Kill(GetParam()));
    EXPECT_TRUE(fs::exists(owner.Folder()));  // nobody cleaned up after the process

    StitchHandle h = NewHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(fs::exists(owner.Folder()));
    EXPECT_TRUE(fs::exists(h->tempPath));
    StitchDestroy(h);
}

// SIGABRT stands for a crash.
INSTANTIATE_TEST_SUITE_P(Signals, TempFolderSweep,
                         ::testing::Values(SIGINT, SIGTERM, SIGKILL, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(sigabbrev_np(signal.param));
                         });

using TempFolderLive = TempFolderSweep;

TEST_F(TempFolderLive, FolderOfALiveHandleStays) {
    HandleOwner other(host);  // another process
    ASSERT_FALSE(other.Folder().empty());
    StitchHandle mine = NewHandle();  // and this one's own
    ASSERT_NE(mine, nullptr);
    const std::string mineFolder = mine->tempPath;

    StitchHandle h = NewHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(fs::exists(other.Folder() + "/0"));
    EXPECT_TRUE(fs::exists(mineFolder));
    EXPECT_FALSE(DeleteAbandonedFolder(other.Folder().c_str()));
    EXPECT_FALSE(DeleteAbandonedFolder(mineFolder.c_str()));
    EXPECT_TRUE(fs::exists(mineFolder));

    // Once a handle is destroyed its lock is let go with its folder.
    StitchDestroy(mine);
    EXPECT_FALSE(fs::exists(mineFolder));
    StitchDestroy(h);
    EXPECT_TRUE(fs::exists(other.Folder() + "/0"));
}

TEST_F(TempFolderLive, FolderWithoutLockFileStays) {
    // Nothing tells whether its owner lives: no guess is made.
    const std::string unknown = Shared() + "/handle-unknown";
    fs::create_directories(unknown);
    std::ofstream(unknown + "/3").put('x');
    StitchHandle h = NewHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(fs::exists(unknown + "/3"));
    StitchDestroy(h);
    // Folders that are not handle folders are never looked at.
    const std::string other = Shared() + "/kept";
    fs::create_directories(other);
    std::ofstream(other + "/.owner").put('x');
    h = NewHandle();
    EXPECT_TRUE(fs::exists(other + "/.owner"));
    StitchDestroy(h);
}

TEST(FolderLock, FreeLockMeansAbandoned) {
    testhost::TempDir dir;
    const std::string folder = dir.Path() + "/f";
    fs::create_directories(folder);
    ASSERT_TRUE(HoldFolderLock(folder.c_str()));
    EXPECT_FALSE(fs::exists(folder + "/.owner-new"));
    EXPECT_FALSE(DeleteAbandonedFolder(folder.c_str()));
    EXPECT_FALSE(HoldFolderLock(""));
    // DeletePath lets the lock go.
    ASSERT_TRUE(DeletePath(folder.c_str()));
    fs::create_directories(folder);
    ASSERT_TRUE(HoldFolderLock(folder.c_str()));
    EXPECT_FALSE(DeleteAbandonedFolder(folder.c_str()));
    ASSERT_TRUE(DeletePath(dir.Path().c_str()));  // a parent folder releases it too
    fs::create_directories(folder);
    std::ofstream(folder + "/.owner").put('x');  // a lock file nobody holds
    EXPECT_TRUE(DeleteAbandonedFolder(folder.c_str()));
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
