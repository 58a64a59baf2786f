// The bridge between the program and the stitching engine: one bridge wraps one engine handle
// for one panorama, hands the engine its callback table, runs the stitch and converts the
// result, and carries the correction calls of the seam and control-point tools.
//
// The engine keeps its callback table process-wide, so one handle exists at a time: the main
// thread ends the previous bridge's handle (uninitStitch, or destroying the bridge) before a
// worker makes the next bridge. A bridge made while another handle lives gets no handle, and
// its stitch fails with the generic message instead of driving the other's engine state.
//
// Every call runs on its caller's thread and the engine calls the slots back on it: the stitch
// and the fine-tune run on a worker the caller owns, and the responder hears the progress on
// that worker. Handing results and progress to the main thread is the caller's.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "APStitchMessage.h"
#include "APStitchProgress.h"
#include "APStitchingEngineResponser.h"
#include "StitchEngine.h"

// Engine styles.
enum APEngineStyle : int {
    APEngineHorizontal = 0,
    APEngineVertical = 1,
    APEngine360 = 2,
    APEngineTile = 3,
};

// StitchRun's background colour, 0x00RRGGBB: what the canvas shows where no photo reaches.
inline constexpr uint64_t kAPStitchBackgroundBlack = 0;

class APPhotoStitchingEngine {
  public:
    // initWithStitchingSize:withSize: makes the engine handle at once (none when the engine
    // refuses, or another handle lives).
    APPhotoStitchingEngine(int engineStyle, int outputSize);
    ~APPhotoStitchingEngine();
    APPhotoStitchingEngine(const APPhotoStitchingEngine&) = delete;
    APPhotoStitchingEngine& operator=(const APPhotoStitchingEngine&) = delete;

    bool hasHandle() const { return m_handle != nullptr; }
    // Destroys the handle (and the engine's temporary folder); nothing without one. Main
    // thread, with no engine call running.
    void uninitStitch();
    // The figure restarts from 0 before each engine run.
    void prepareStitch();

    // Refuses a set whose smallest width times smallest height is under 40,000 pixels
    // ("IDS_SIZE_ERROR"), then one whose sizes the engine would not stitch together
    // ("IDS_NOTFITDEMAND").
    static bool checkPhotoSize(const tagPOINT* sizes, int64_t num, APStitchMessage* error);

    // Stitches the photos in *photos. On success: the top-down 24-bit result, *photos in the
    // engine's order, *cropRect the crop (y from the top). On failure a null image, *photos and
    // *cropRect untouched, *error set when the failure has a message (none: cancelled, or a
    // failure the run window reports with the generic message).
    QImage DoStitch(QStringList* photos, tagRECT* cropRect, APStitchMessage* error);
    // The same with the engine choosing the style; *engineStyle receives it. Offered for tools;
    // the program's own stitch goes through DoStitch.
    QImage DoStitchAutoStyle(QStringList* photos, tagRECT* cropRect, int* engineStyle,
                             APStitchMessage* error);

    // The engine's bottom-up block as a top-down RGB888 image with rows of 3 x width rounded up
    // to 4 bytes. Null for anything but a well-formed 24-bit block, or without memory.
    static QImage convertDib2ImageRep(const DIB* dib);

    // The message of an engine code; for kStitchNoOverlap the photos it names (second empty
    // when one photo alone could not be placed), shown by their file names.
    static APStitchMessage messageForCode(int64_t code, const QString& firstPhoto = {},
                                          const QString& secondPhoto = {});

    tagRECT obtainCropRect() const { return m_rcCrop; }

    // Seam data of the last stitch or fine-tune, owned by the engine handle.
    int64_t GetOverlapsCount() const { return m_nOverlaps; }
    tagRECT* GetOverlapsRect() const { return m_prcOverlaps; }
    int64_t GetPathCount() const { return m_nPath; }
    uint16_t** GetDividingPath() const { return m_ppDividingPath; }

    // Correction calls; the pair is (column, row) of the engine's grid and its right
    // (horizontal) or lower neighbour. Points count y from the bottom row.
    bool get3PairPoint(tagPOINT pair, bool horizontal, tagPOINT ptTwins[6]);
    bool AutoMatch(tagPOINT pair, bool horizontal, double viewScale, const tagPOINT* src,
                   tagPOINT* dst);
    // The handle's result block after recomposing (owned by the handle), or null.
    DIB* adjustPath(tagPOINT pair, bool horizontal, const tagPOINT ptsThrough[3],
                    bool onlyJudgeValid, bool* valid, uint16_t** path);
    // Re-stitches from three point pairs {x1, y1, x2, y2}; the new result block (owned by the
    // handle) or null, which leaves the crop and the seam data as they were. *code, when
    // given, receives the engine's answer, so a caller can say why nothing came.
    DIB* fineTune(const int64_t points[12], tagPOINT pair, bool horizontal,
                  int64_t* code = nullptr);

    float progress() const { return m_progress.figure(); }
    int nPhase() const { return m_nPhase; }
    APStitchingEngineResponser* responser() const { return m_responser; }
    void setResponser(APStitchingEngineResponser* responser) { m_responser = responser; }
    int stitchStyle() const { return m_stitchStyle; }
    void setStitchStyle(int style) { m_stitchStyle = style; }
    int64_t stitchCols() const { return m_stitchCols; }
    void setStitchCols(int64_t cols) { m_stitchCols = cols; }
    int64_t stitchRows() const { return m_stitchRows; }
    void setStitchRows(int64_t rows) { m_stitchRows = rows; }

    // Every raw engine report before folding (tests and diagnostics); called on the engine's
    // thread.
    void setProgressObserver(std::function<void(int64_t percent, float folded)> observer) {
        m_observer = std::move(observer);
    }
    // Blocks handed to the engine through the load-image and allocate slots and not yet given
    // back through the free slots, over every bridge of the process.
    static int64_t liveEngineBlocks();

    // The callback slots, with the engine's calling shapes; context is the bridge.
    static void APStitchProgressProc(int64_t percent, uint8_t* cancel, void* context);
    static int64_t APStitchOpenImageProc(const char* path, DIB** out, void* context);
    static void APStitchCloseImageProc(DIB** ref, void* context);
    static int64_t APStitchResultCreatedProc(DIB* result, void* context);
    static DIB* APStitchMemAlloc(uint64_t bytes);
    static void* APStitchMemLock(DIB* block);
    static int64_t APStitchMemUnlock(DIB* block);
    static void APStitchMemFree(DIB* block);

  private:
    struct Tables;
    enum class Mode { kStyled, kAuto };
    QImage stitch(Mode mode, QStringList* photos, tagRECT* cropRect, int* engineStyle,
                  APStitchMessage* error);
    bool prepareTables(const QStringList& photos, Tables& tables, APStitchMessage* error);
    void mapCode(int64_t code, APStitchMessage* error);

    StitchHandle m_handle = nullptr;
    DIB* m_hDib = nullptr;
    tagRECT m_rcCrop{0, 0, 0, 0};
    int m_nPhase = 0;
    APStitchProgress m_progress;
    int64_t m_nOverlaps = 0;
    tagRECT* m_prcOverlaps = nullptr;
    int64_t m_nPath = 0;
    uint16_t** m_ppDividingPath = nullptr;
    APStitchingEngineResponser* m_responser = nullptr;
    int m_stitchStyle = 0;
    int64_t m_stitchCols = 0;
    int64_t m_stitchRows = 0;
    std::function<void(int64_t, float)> m_observer;
    // While a stitch loads its photos: the upright sizes the engine was told, by path.
    const Tables* m_told = nullptr;
};
