/*
 * Gives each engine handle a folder for scratch data and stores images, masks and 16-bit sample
 * maps there as numbered files. GetTempFolder has to run first, because it fills opts->tempPath,
 * from which the deleting functions build their paths. CreateTempFile then reserves a number, and
 * the save and load functions turn folder and number into a path through MakeTempPath. Stitch
 * elements keep these numbers, with -1 for no file, until the deleting functions unlink the files
 * and reset them.
 */
#include "TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "EngineState.h"
#include "FileIO.h"
#include "Image.h"
#include "Mask.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

constexpr const char* kProgramFolder = "Tarvisso";
constexpr const char* kTempFolderName = "ZQV_Tmp";
// Used both to name new handle folders and to find old ones, so the two uses must stay the same.
constexpr const char* kHandlePrefix = "handle-";

bool CopyPath(const std::string& s, char out[kStitchNameSize]) {
    // A length equal to kStitchNameSize is refused too, since the terminating zero needs a byte.
    if (s.size() >= kStitchNameSize) return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// A real directory (not a link to one).
bool IsDirectory(const char* path) {
    struct stat st;
    return path && *path && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes every missing folder of the path with mode 0700.
bool MakeFolders(const std::string& path) {
    // Starts at 1 so that the leading slash does not yield an empty name: "/a/b" makes "/a" and
    // then "/a/b". EEXIST also covers a plain file of that name, which is why the finished path is
    // checked below. That check uses stat, so a link to a directory is accepted here, unlike in
    // IsDirectory.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders of handles whose process ended without deleting them (a signal, a crash).
void DeleteAbandonedHandleFolders(const std::string& shared) {
    DIR* dir = ::opendir(shared.c_str());
    if (!dir) return;
    const size_t prefix = std::strlen(kHandlePrefix);
    while (const dirent* entry = ::readdir(dir)) {
        // The name is the only test made here; DeleteAbandonedFolder gets every match, folders of
        // running handles included.
        if (std::strncmp(entry->d_name, kHandlePrefix, prefix) != 0) continue;
        DeleteAbandonedFolder((shared + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
}

}  // namespace

bool GetApplicationSupportFolder(char out[kStitchNameSize]) {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME falls back to HOME; a relative HOME fails the call.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return false;
        base = std::string(home) + "/.local/share";
    }
    const std::string folder = base + "/" + kProgramFolder;
    return MakeFolders(folder) && CopyPath(folder, out);
}

// Can be called repeatedly: once tempPath names an existing directory, that one is kept and only
// copied to tempFolder. If the directory has vanished, a new one is made.
bool GetTempFolder(CStitchOptions* opts) {
    if (IsDirectory(opts->tempPath)) {
        std::memcpy(opts->tempFolder.path, opts->tempPath, kStitchNameSize);
        return true;
    }
    char support[kStitchNameSize];
    if (!GetApplicationSupportFolder(support)) return false;
    const std::string shared = std::string(support) + "/" + kTempFolderName;
    // Another process may have made the shared folder already, so EEXIST is fine. The IsDirectory
    // check that follows refuses a file or a link of that name.
    if (::mkdir(shared.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!IsDirectory(shared.c_str())) return false;
    DeleteAbandonedHandleFolders(shared);
    // Each handle gets a folder of its own, so no handle or process deletes another's files.
    std::string pattern = shared + "/" + kHandlePrefix + "XXXXXX";
    // Checked before anything is created, so the CopyPath below cannot fail and leave a folder
    // whose name was not kept.
    if (pattern.size() >= kStitchNameSize) return false;
    // mkdtemp replaces the six X characters in place, so from here on pattern holds the real
    // folder name.
    if (!::mkdtemp(pattern.data())) return false;
    // The lock, held for the handle's life, tells other processes the folder is in use.
    if (!HoldFolderLock(pattern.c_str())) {
        // tempPath is not set yet, so nothing else would remember this folder.
        DeletePath(pattern.c_str());
        return false;
    }
    CopyPath(pattern, opts->tempPath);
    std::memcpy(opts->tempFolder.path, opts->tempPath, kStitchNameSize);
    return true;
}

bool MakeTempPath(const char* folder, int64_t n, char out[kStitchNameSize]) {
    if (!folder || !*folder) return false;
    const int len =
        std::snprintf(out, kStitchNameSize, "%s/%lld", folder, static_cast<long long>(n));
    // snprintf returns the length it needed, so a cut-off path shows as a length of
    // kStitchNameSize or more. The output is emptied then, so that no shortened path can name
    // another file.
    if (len < 0 || static_cast<size_t>(len) >= kStitchNameSize) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Creates the file empty to claim its number. With the counter at 7 and files 7 and 8 present, it
// returns 9 and leaves the counter at 10.
int64_t CreateTempFile(const char* folder) {
    if (!IsDirectory(folder)) return -1;
    // A reference, so that numbers already passed over are not tried again by the next call. The
    // counter belongs to the engine state and not to a folder, so the numbers in one folder may
    // have gaps.
    int64_t& counter = Engine().tempFileCounter;
    for (;;) {
        char path[kStitchNameSize];
        if (!MakeTempPath(folder, counter, path)) return -1;
        // O_EXCL makes the test for an existing file and its creation one step, so two processes
        // cannot both claim a number.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            ++counter;
            continue;
        }
        if (fd >= 0) ::close(fd);
        return counter++;
    }
}

bool SaveTempImage(const char* folder, int64_t n, CImage* image) {
    char path[kStitchNameSize];
    return MakeTempPath(folder, n, path) && image->Save(path) == kImageOk;
}

bool LoadTempImage(const char* folder, int64_t n, CImage* image) {
    char path[kStitchNameSize];
    return MakeTempPath(folder, n, path) && image->Load(path) == kImageOk;
}

bool SaveTempMask(const char* folder, int64_t n, const CMask* mask) {
    char path[kStitchNameSize];
    return MakeTempPath(folder, n, path) && mask->SaveFile(path);
}

bool LoadTempMask(const char* folder, int64_t n, CMask* mask) {
    char path[kStitchNameSize];
    return MakeTempPath(folder, n, path) && mask->LoadFile(path);
}

bool SaveTempBuffer16(const char* folder, int64_t n, const uint16_t* samples, uint64_t width,
                      uint64_t height) {
    char path[kStitchNameSize];
    if (!MakeTempPath(folder, n, path)) return false;
    // Keeps width * height * 2 below from wrapping around in 64 bits.
    if (width != 0 && height > UINT64_MAX / 2 / width) return false;
    FileRef f = CreateFileForWrite(path);
    if (!f) return false;
    // The file is this 16-byte head followed by the samples without row padding, in the machine's
    // byte order. LoadTempBuffer16 relies on the same layout.
    const uint64_t head[2] = {width, height};
    return WriteExact(f.get(), head, sizeof head) &&
           WriteExact(f.get(), samples, width * height * sizeof(uint16_t));
}

// On failure *samples is null and *width and *height are untouched.
bool LoadTempBuffer16(const char* folder, int64_t n, uint16_t** samples, uint64_t* width,
                      uint64_t* height) {
    *samples = nullptr;
    char path[kStitchNameSize];
    if (!MakeTempPath(folder, n, path)) return false;
    FileRef f = OpenFile(path, 1);
    if (!f) return false;
    uint64_t head[2];
    if (!ReadExact(f.get(), head, sizeof head)) return false;
    const uint64_t w = head[0], h = head[1];
    // The size limits what the head may claim before anything is allocated: a 4 x 3 map needs 16 +
    // 24 = 40 bytes. Dividing instead of multiplying keeps a huge width or height from overflowing
    // the test.
    const uint64_t fileSize = static_cast<uint64_t>(SeekFile(f.get(), 0, 2));
    // The samples must all be there: a short file is a failed load, not a partial map. An
    // empty side would leave the other unchecked.
    if (w == 0 || h == 0 || h > (fileSize - sizeof head) / 2 / w) return false;
    if (SeekFile(f.get(), sizeof head, 0) != static_cast<int64_t>(sizeof head)) return false;
    // Room for a width rounded up to a multiple of 4, though the samples stay packed at w per row.
    // For 5 x 3 this allocates 24 values, fills the first 15 and leaves the rest uninitialised.
    const uint64_t room = ((w + 3) & ~uint64_t{3}) * h;
    uint16_t* buffer = new (std::nothrow) uint16_t[room ? room : 1];
    if (!buffer) return false;
    if (!ReadExact(f.get(), buffer, w * h * sizeof(uint16_t))) {
        delete[] buffer;
        return false;
    }
    *samples = buffer;
    *width = w;
    *height = h;
    return true;
}

void DeleteTempFile(CStitchOptions* opts, int64_t id) {
    char path[kStitchNameSize];
    // Negative ids mean no file and are skipped, while 0 is a valid number.
    if (id >= 0 && MakeTempPath(opts->tempPath, id, path)) ::unlink(path);
}

// Resetting each id to -1 makes a second call harmless. A new temp file id added to CStitchElement
// has to be listed here too, or its file stays behind.
void DeleteElementTempFiles(CStitchOptions* opts, CStitchElement* e) {
    int64_t* ids[] = {&e->warpedImageId, &e->warpedMaskId,   &e->diffMapRightId, &e->gridPairImageA,
                      &e->gridPairMaskA, &e->gridPairImageB, &e->gridPairMaskB,  &e->diffMapDownId,
                      &e->wrapImageId,   &e->wrapMaskId};
    for (int64_t* id : ids) {
        DeleteTempFile(opts, *id);
        *id = -1;
    }
}

void DeleteAllTempFiles(CStitchOptions* opts) {
    // Walks the whole capacity, not just elements in use, so unused slots must hold negative ids
    // as well.
    for (int64_t i = 0; i < opts->elementCapacity; ++i) {
        DeleteElementTempFiles(opts, &opts->grid.elements[i]);
    }
}

void ReleaseResultBuffers(CStitchOptions* opts) {
    MemFree(opts->extraResult);
    // Cleared at once so that a later call does not free the same block again.
    opts->extraResult = nullptr;
    MemFree(opts->result);
    opts->result = nullptr;
    DeleteAllTempFiles(opts);
}

}  // namespace stitch
