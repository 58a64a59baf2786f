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
// Removes a file or a folder with its content; refuses an empty path and the root.
bool DeletePath(const char* path);
bool StringsEqual(const char* a, const char* b);

// Reads exactly n bytes; false on a short read.
bool ReadExact(CEngineFile* file, void* buffer, uint64_t n);
bool WriteExact(CEngineFile* file, const void* buffer, uint64_t n);

}  // namespace stitch
