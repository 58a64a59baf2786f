// Every writer goes through a temporary beside the target: a write that fails half way, is
// cancelled or is ended by a signal leaves the old file as it was and no temporary behind; a
// finished one keeps the old file's permissions and writes through a symbolic link. Only
// regular files are read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;
namespace fs = std::filesystem;

using Writer = std::function<ImageError(const std::string&, const RgbImage&, const WriteControl&)>;

struct WriterCase {
    const char* name;
    Writer write;
};
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

const WriterCase kWriters[] = {
    {"Jpeg", [](auto& p, auto& i, auto& c) { return WriteJpeg(p, i, 0.9, c); }},
    {"Png", [](auto& p, auto& i, auto& c) { return WritePng(p, i, c); }},
    {"Tiff", [](auto& p, auto& i, auto& c) { return WriteTiff(p, i, TiffCompression::kNone, c); }},
    {"TiffLzw",
     [](auto& p, auto& i, auto& c) { return WriteTiff(p, i, TiffCompression::kLzw, c); }},
    {"Jpeg2000", [](auto& p, auto& i, auto& c) { return WriteJpeg2000(p, i, 1.0, c); }},
};

// Names in the folder other than the ones given: any leftover temporary shows here.
std::vector<std::string> Others(const std::string& folder, std::vector<std::string> known) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

const std::vector<uint8_t> kOldContent = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// The process may write files of at most `bytes` while it lives: a real write failure
// (EFBIG) part way through, with no test hook in the library.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_previous);
    }

  private:
    rlimit m_saved{};
    sighandler_t m_previous = SIG_DFL;
};

class SafeWrite : public ::testing::TestWithParam<WriterCase> {
  protected:
    void SetUp() override {
        m_path = m_dir.Path() + "/picture";
        imagetest::WriteAll(m_path, kOldContent);
        ASSERT_EQ(::chmod(m_path.c_str(), 0600), 0);
    }
    void ExpectOldFileIntact() {
        EXPECT_EQ(imagetest::ReadAll(m_path), kOldContent);
        EXPECT_EQ(ModeOf(m_path), 0600u);
        EXPECT_EQ(Others(m_dir.Path(), {"picture"}), std::vector<std::string>{});
    }

    testhost::TempDir m_dir;
    std::string m_path;
    // Noise keeps every format's file well above the size limit below.
    const RgbImage m_image = imagetest::MakeNoisy(400, 300, 11);
};

TEST_P(SafeWrite, FailingHalfWayLeavesTheOldFile) {
    ImageError e;
    {
        FileSizeLimit limit(64 * 1024);
        e = GetParam().write(m_path, m_image, {});
    }
    EXPECT_EQ(e.code, ImageErrorCode::kCannotWrite) << e.message;
    ExpectOldFileIntact();
}

TEST_P(SafeWrite, CancelledLeavesTheOldFile) {
    for (int allowed : {0, 1}) {
        int asked = 0;
        WriteControl control;
        control.proceed = [&](double) { return asked++ < allowed; };
        const ImageError e = GetParam().write(m_path, m_image, control);
        EXPECT_EQ(e.code, ImageErrorCode::kCancelled) << e.message;
        EXPECT_GE(asked, 1);
        ExpectOldFileIntact();
    }
}

TEST_P(SafeWrite, ReplacingKeepsThePermissionBits) {
    for (unsigned mode : {0600u, 0640u, 0755u}) {
        ASSERT_EQ(::chmod(m_path.c_str(), mode), 0);
        const ImageError e = GetParam().write(m_path, m_image, {});
        ASSERT_FALSE(e) << e.message;
        EXPECT_EQ(ModeOf(m_path), mode);
        EXPECT_TRUE(ReadImage(m_path).Ok());
    }
    EXPECT_EQ(Others(m_dir.Path(), {"picture"}), std::vector<std::string>{});
}

TEST_P(SafeWrite, WritesThroughASymbolicLink) {
    // A relative link into a subfolder, and a link whose target does not exist yet.
    fs::create_directory(m_dir.Path() + "/real");
    const std::string target = m_dir.Path() + "/real/target";
    imagetest::WriteAll(target, kOldContent);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string link = m_dir.Path() + "/link";
    fs::create_symlink("real/target", link);
    ASSERT_FALSE(GetParam().write(link, m_image, {}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(ReadImage(target).Ok());
    EXPECT_EQ(ModeOf(target), 0600u);

    const std::string dangling = m_dir.Path() + "/dangling";
    fs::create_symlink("real/new", dangling);
    ASSERT_FALSE(GetParam().write(dangling, m_image, {}));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_TRUE(ReadImage(m_dir.Path() + "/real/new").Ok());
    EXPECT_EQ(Others(m_dir.Path() + "/real", {"target", "new"}), std::vector<std::string>{});
}

// A child process is ended by the signal in the middle of the write.
TEST_P(SafeWrite, EndedBySignalLeavesNoTemporary) {
    for (int signal : {SIGTERM, SIGINT}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteControl control;
            int asked = 0;
            control.proceed = [&](double) {
                if (++asked == 2) ::raise(signal);
                return true;
            };
            GetParam().write(m_path, m_image, control);
            ::_exit(0);  // reached only if the signal did not end the write
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        ExpectOldFileIntact();
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, SafeWrite, ::testing::ValuesIn(kWriters),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SafeWriteTarget, NewFileFollowsTheUmask) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/new.png";
    const mode_t saved = ::umask(027);
    const ImageError e = WritePng(path, imagetest::MakeNoisy(4, 4, 1));
    ::umask(saved);
    ASSERT_FALSE(e) << e.message;
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(SafeWriteTarget, RefusesWhatIsNotARegularFile) {
    testhost::TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RgbImage image = imagetest::MakeNoisy(4, 4, 1);
    EXPECT_EQ(WritePng(fifo, image).code, ImageErrorCode::kCannotWrite);
    EXPECT_EQ(WriteTiff(dir.Path(), image, TiffCompression::kNone).code,
              ImageErrorCode::kCannotWrite);
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Others(dir.Path(), {"fifo"}), std::vector<std::string>{});
}

// The temporary's name used to be the target's plus a suffix, past NAME_MAX for long names.
TEST(SafeWriteTarget, NamesUpToTheLimitCanBeWritten) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/" + std::string(NAME_MAX - 4, 'n') + ".png";
    const ImageError e = WritePng(path, imagetest::MakeNoisy(4, 4, 1));
    ASSERT_FALSE(e) << e.message;
    EXPECT_TRUE(ReadImage(path).Ok());
    EXPECT_EQ(Others(dir.Path(), {path.substr(dir.Path().size() + 1)}), std::vector<std::string>{});
}

TEST(SafeWriteTarget, AReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/locked.png";
    imagetest::WriteAll(path, kOldContent);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(WritePng(path, imagetest::MakeNoisy(4, 4, 1)).code, ImageErrorCode::kCannotWrite);
    EXPECT_EQ(imagetest::ReadAll(path), kOldContent);
}

// Writes on several threads at once share the signal handler, which goes when the last ends.
TEST(SafeWriteTarget, ConcurrentWritesAndTheHandlerGoesAfterwards) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    testhost::TempDir dir;
    const RgbImage image = imagetest::MakeNoisy(300, 200, 2);
    std::vector<std::thread> threads;
    std::vector<ImageError> errors(6);
    for (size_t i = 0; i < errors.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string path = dir.Path() + "/p" + std::to_string(i) + ".tif";
            errors[i] = WriteTiff(path, image, TiffCompression::kLzw);
        });
    }
    for (std::thread& t : threads) t.join();
    for (const ImageError& e : errors) EXPECT_FALSE(e) << e.message;
    EXPECT_EQ(Others(dir.Path(), {"p0.tif", "p1.tif", "p2.tif", "p3.tif", "p4.tif", "p5.tif"}),
              std::vector<std::string>{});
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

// Opening a FIFO with no writer used to block for ever; the answer must come at once.
TEST(RegularFilesOnly, FifoAndDevicesAreRefused) {
    testhost::TempDir dir;
    const std::string fifo = dir.Path() + "/photo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        const ReadResult read = ReadImage(path);
        EXPECT_EQ(read.error.code, ImageErrorCode::kCannotOpen) << path;
        EXPECT_NE(read.error.message.find("not a regular file"), std::string::npos)
            << read.error.message;
        EXPECT_EQ(ReadImageProperties(path).error.code, ImageErrorCode::kCannotOpen) << path;
    }
    EXPECT_EQ(ReadImage(dir.Path()).error.code, ImageErrorCode::kCannotOpen);
}

}  // namespace
