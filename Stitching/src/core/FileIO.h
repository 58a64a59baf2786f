// The thin file layer every engine file goes through.
#pragma once

#include <cstdint>
#include <memory>

namespace stitch {

class CEngineFile;
struct EngineFileCloser {
    void operator()(CEngineFile* f) const;
};
using FileRef = std::unique_ptr<CEngineFile, EngineFileCloser>;

// mode 1 opens for reading, any other value for writing; none when the file is missing.
FileRef OpenFile(const char* path, int mode);
// Opens for writing, creating the file when missing; an existing file is not shortened.
FileRef CreateFileForWrite(const char* path);
void CloseFile(FileRef& file);
// Up to n bytes; -1 when no byte is left; otherwise the count copied.
int64_t ReadFile(CEngineFile* file, void* buffer, uint64_t n);
// The bytes really written (short only on an error).
int64_t WriteFile(CEngineFile* file, const void* buffer, uint64_t n);
// origin 0 start, 1 current, 2 end (offset unused); -1 for any other origin.
int64_t SeekFile(CEngineFile* file, int64_t offset, int origin);
// Removes a file or a folder with its content; refuses an empty path and the root. A folder
// lock held by this process on the folder is let go.
bool DeletePath(const char* path);

// Folder locks tell a live owner from a dead one: the owner holds an exclusive lock on a
// file in its folder for as long as it lives, and the system lets go of it when the
// process ends in any way (exit, signal, crash).
// Takes the lock of a folder this process owns; false when the folder cannot have one.
bool HoldFolderLock(const char* folder);
// Removes the folder when it has a lock file and nobody holds the lock (its owner is gone).
// A folder whose owner is alive, or without a lock file, is left alone.
bool DeleteAbandonedFolder(const char* folder);
bool StringsEqual(const char* a, const char* b);

// Reads exactly n bytes; false on a short read.
bool ReadExact(CEngineFile* file, void* buffer, uint64_t n);
bool WriteExact(CEngineFile* file, const void* buffer, uint64_t n);

}  // namespace stitch
