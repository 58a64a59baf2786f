// The engine's temporary files: a private folder per handle under "ZQV_Tmp" in the
// application's data folder, numbered files in it, and their three layouts.
#pragma once

#include <cstdint>

#include "StitchEngine.h"

namespace stitch {

class CImage;
class CMask;
class CStitchOptions;
struct CStitchElement;

class CTempFolder {
  public:
    char path[kStitchNameSize] = {};
};

// The application's data folder ($XDG_DATA_HOME/Tarvisso, or ~/.local/share/Tarvisso).
bool GetApplicationSupportFolder(char out[kStitchNameSize]);

// Finds the handle's private temporary folder or makes a new one (mode 0700).
bool GetTempFolder(CStitchOptions* opts);
// Reserves the next free number in the folder; -1 when the folder cannot be resolved.
int64_t CreateTempFile(const char* folder);
// folder + "/" + n; false when it does not fit.
bool MakeTempPath(const char* folder, int64_t n, char out[kStitchNameSize]);

bool SaveTempImage(const char* folder, int64_t n, CImage* image);
bool LoadTempImage(const char* folder, int64_t n, CImage* image);
bool SaveTempMask(const char* folder, int64_t n, const CMask* mask);
bool LoadTempMask(const char* folder, int64_t n, CMask* mask);
bool SaveTempBuffer16(const char* folder, int64_t n, const uint16_t* samples, uint64_t width,
                      uint64_t height);
// The caller frees *samples with delete[].
bool LoadTempBuffer16(const char* folder, int64_t n, uint16_t** samples, uint64_t* width,
                      uint64_t* height);

void DeleteTempFile(CStitchOptions* opts, int64_t id);
void DeleteElementTempFiles(CStitchOptions* opts, CStitchElement* element);
void DeleteAllTempFiles(CStitchOptions* opts);
void ReleaseResultBuffers(CStitchOptions* opts);

}  // namespace stitch
