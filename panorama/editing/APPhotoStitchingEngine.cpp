/*
 * Connects the program to the stitch engine, a C interface driven through one handle and a table
 * of callbacks. A stitch checks the photos and fills the name and size tables, then runs the
 * engine, which calls back for progress, photo blocks and memory. The result block is copied into
 * a QImage, while the overlap and seam path pointers stay in the members for the seam tools. Those
 * pointers belong to the engine, so they are cleared before a new stitch and when the handle is
 * destroyed. g_owner lets one bridge at a time hold a handle.
 */
#include "APPhotoStitchingEngine.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "APPhotoSource.h"
#include "APSeamGeometry.h"

namespace {

// Counts the blocks given out by the photo and memory callbacks and not yet freed through
// APStitchMemFree.
std::atomic<int64_t> g_liveBlocks{0};
// The bridge whose handle drives the engine's process-wide state, if any.
std::atomic<APPhotoStitchingEngine*> g_owner{nullptr};

// Progress shares of a stitch: loading, arranging, then aligning and composing. The weights
// follow where a stitch spends its time; the automatic style does the same in one call, with
// the style detection in place of the arrangement.
const std::vector<APStitchProgress::CallPlan> kStitchPlan = {{25.0}, {5.0}, {10.0, 60.0}};
// One inner list stands for one engine call, and the weights of a plan add up to 100. The lists of
// kStitchPlan must match the calls in stitch, which moves to the next list before each further
// call.
const std::vector<APStitchProgress::CallPlan> kAutoStylePlan = {{25.0, 10.0, 10.0, 55.0}};

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

QString FromSlot(const StitchName& slot) {
    // strnlen stops at the slot's end, so a slot without a terminating zero is not read past.
    return QString::fromUtf8(slot, static_cast<qsizetype>(strnlen(slot, kStitchNameSize)));
}

// A block of the engine's tables: malloc'd and zero-filled, freed on every way out.
template <typename T>
struct MallocTable {
    T* data = nullptr;
    // The zero fill matters: prepareTables copies a path without its terminator and relies on the
    // zero already there.
    explicit MallocTable(size_t count) : data(static_cast<T*>(std::calloc(count, sizeof(T)))) {}
    ~MallocTable() { std::free(data); }
    MallocTable(const MallocTable&) = delete;
    MallocTable& operator=(const MallocTable&) = delete;
};

DibInfoHeader ReadHeader(const DIB* dib) {
    DibInfoHeader h;
    // Copying the header out avoids reading the block through a pointer of another type.
    std::memcpy(&h, dib, sizeof h);
    return h;
}

}  // namespace

// The tables of one stitch. They live on the stack of stitch, and m_told points at them while the
// engine runs.
struct APPhotoStitchingEngine::Tables {
    explicit Tables(size_t n) : names(n), sizes(n), count(n) {}
    MallocTable<StitchName> names;
    MallocTable<tagPOINT> sizes;
    size_t count;
    // The size each path was given to the engine with; the engine's copy of the paths is
    // not in the program's order once arranged, so they are looked up by path.
    std::vector<std::pair<std::string, tagPOINT>> told;
    bool ok() const { return names.data && sizes.data; }
};

APPhotoStitchingEngine::APPhotoStitchingEngine(int engineStyle, int outputSize)
    : m_stitchStyle(engineStyle) {
    APPhotoStitchingEngine* none = nullptr;
    // Only the bridge that changes g_owner from null to itself goes on to create a handle. A
    // second bridge alive at the same time leaves here without calling the engine.
    if (!g_owner.compare_exchange_strong(none, this)) return;
    StitchCallbacks table{};
    table.context = this;
    table.progress = &APStitchProgressProc;
    table.loadImage = &APStitchOpenImageProc;
    table.freeImage = &APStitchCloseImageProc;
    table.resultCreated = &APStitchResultCreatedProc;
    table.memAlloc = &APStitchMemAlloc;
    table.memLock = &APStitchMemLock;
    table.memUnlock = &APStitchMemUnlock;
    table.memFree = &APStitchMemFree;
    m_handle = StitchCreate(engineStyle, outputSize, 0, &table);
    // Gives the claim back when no handle was made, so that another bridge can try.
    if (!m_handle) g_owner.store(nullptr);
}

APPhotoStitchingEngine::~APPhotoStitchingEngine() {
    uninitStitch();
}

// Does nothing without a handle, so the destructor may follow an explicit call.
void APPhotoStitchingEngine::uninitStitch() {
    if (!m_handle) return;
    StitchDestroy(m_handle);
    m_handle = nullptr;
    // These pointers lead into memory of the handle just destroyed.
    m_hDib = nullptr;
    m_prcOverlaps = nullptr;
    m_nOverlaps = 0;
    m_ppDividingPath = nullptr;
    m_nPath = 0;
    // Released last, so that no other bridge can create a handle while this one is still being
    // destroyed.
    g_owner.store(nullptr);
}

void APPhotoStitchingEngine::prepareStitch() {
    m_progress.reset();
}

int64_t APPhotoStitchingEngine::liveEngineBlocks() {
    return g_liveBlocks.load();
}

bool APPhotoStitchingEngine::checkPhotoSize(const tagPOINT* sizes, int64_t num,
                                            APStitchMessage* error) {
    // Missing sizes fail without a message, since there is no photo to speak of.
    if (!sizes || num < 1) return false;
    int64_t minW = sizes[0].x, minH = sizes[0].y;
    for (int64_t i = 1; i < num; ++i) {
        minW = std::min(minW, sizes[i].x);
        minH = std::min(minH, sizes[i].y);
    }
    // The smallest width and the smallest height may come from different photos. A 300 x 150 and a
    // 150 x 300 photo give 150 * 150 = 22500 and are refused, though each has 45000 pixels.
    if (minW <= 0 || minH <= 0 || minW * minH < 40000) {
        if (error) *error = APStitchMessage{QStringLiteral("IDS_SIZE_ERROR"), {}};
        return false;
    }
    // Exactly the engine's own rule, so no set passes here that the engine refuses.
    if (!StitchSizesAccepted(sizes, num)) {
        if (error) *error = APStitchMessage{QStringLiteral("IDS_NOTFITDEMAND"), {}};
        return false;
    }
    return true;
}

// Stops at the first photo that fails and reports only that one. The tables may then be partly
// filled, and stitch returns without using them.
bool APPhotoStitchingEngine::prepareTables(const QStringList& photos, Tables& tables,
                                           APStitchMessage* error) {
    if (!tables.ok()) {
        *error = APStitchMessage{QStringLiteral("IDS_NOMEMORY"), {}};
        return false;
    }
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const QString& path = photos[i];
        const QByteArray utf8 = path.toUtf8();
        // The engine's slot holds 1,023 bytes and the terminating zero; a cut path would name
        // another file, or none.
        if (utf8.size() >= static_cast<qsizetype>(kStitchNameSize)) {
            *error = APStitchMessage{QStringLiteral("IDS_PATH_TOO_LONG"), {FileName(path)}};
            return false;
        }
        // A zero byte inside the path would end it early for the engine, which takes it as a C
        // string.
        if (utf8.isEmpty() || utf8.contains('\0')) {
            *error = APStitchMessage{QStringLiteral("IDS_NOT_SUPPORT_OR_DAMAGED"), {}};
            return false;
        }
        std::memcpy(tables.names.data[i], utf8.constData(), static_cast<size_t>(utf8.size()));
        APPhotoSource source;
        // Reads the properties only. The pixels are decoded later, when the engine asks for them
        // in APStitchOpenImageProc.
        if (!source.initWithPhoto(path)) {
            *error = APStitchMessage{QStringLiteral("IDS_NOT_SUPPORT_OR_DAMAGED"), {}};
            return false;
        }
        // The engine is told upright sizes, because the blocks it receives later are upright too.
        const QSizeF size = source.imageSize(source.orientation());
        const tagPOINT upright{static_cast<int64_t>(size.width()),
                               static_cast<int64_t>(size.height())};
        if (upright.x <= 0 || upright.y <= 0) {
            *error = APStitchMessage{QStringLiteral("IDS_NOT_SUPPORT_OR_DAMAGED"), {}};
            return false;
        }
        tables.sizes.data[i] = upright;
        // Kept so that APStitchOpenImageProc can compare the block it loads with the size told
        // here.
        tables.told.emplace_back(utf8.toStdString(), upright);
    }
    return checkPhotoSize(tables.sizes.data, static_cast<int64_t>(tables.count), error);
}

APStitchMessage APPhotoStitchingEngine::messageForCode(int64_t code, const QString& firstPhoto,
                                                       const QString& secondPhoto) {
    switch (code) {
        case kStitchNoMemory:
            return APStitchMessage{QStringLiteral("IDS_NOMEMORY"), {}};
        case kStitchUnobtainable:
            // A level, bitmap or temporary file could not be had: mostly a full disk.
            return APStitchMessage{QStringLiteral("IDS_TEMP_FILE_FAILED"), {}};
        case kStitchInternal:
        case kStitchNoArrangement:
            return APStitchMessage{QStringLiteral("IDS_STITCH_FAILED"), {}};
        case kStitchNoOverlap:
            // The message depends on how many photos the engine named: none gives the general
            // failure, one means that photo found no place, and two name the pair that does not
            // overlap.
            if (firstPhoto.isEmpty())
                return APStitchMessage{QStringLiteral("IDS_STITCH_FAILED"), {}};
            if (secondPhoto.isEmpty()) {
                return APStitchMessage{QStringLiteral("IDS_NOT_PLACED"), {FileName(firstPhoto)}};
            }
            return APStitchMessage{QStringLiteral("IDS_NOT_OVERLAP"),
                                   {FileName(firstPhoto), FileName(secondPhoto)}};
        default:  // done, cancelled, refused arguments: nothing to say
            return APStitchMessage{};
    }
}

// Leaves *error untouched when the code has no message. After a cancelled run the caller therefore
// gets a null image and no new error text.
void APPhotoStitchingEngine::mapCode(int64_t code, APStitchMessage* error) {
    QString first, second;
    if (code == kStitchNoOverlap && m_handle) {
        // Both slots start zeroed, so a name the engine leaves out reads as an empty string.
        StitchName a{}, b{};
        if (StitchGetFailedPhotos(m_handle, &a, &b) == kStitchOk) {
            first = FromSlot(a);
            second = FromSlot(b);
        }
    }
    APStitchMessage message = messageForCode(code, first, second);
    if (!message.empty()) *error = std::move(message);
}

QImage APPhotoStitchingEngine::DoStitch(QStringList* photos, tagRECT* cropRect,
                                        APStitchMessage* error) {
    return stitch(Mode::kStyled, photos, cropRect, nullptr, error);
}

QImage APPhotoStitchingEngine::DoStitchAutoStyle(QStringList* photos, tagRECT* cropRect,
                                                 int* engineStyle, APStitchMessage* error) {
    return stitch(Mode::kAuto, photos, cropRect, engineStyle, error);
}

// The common path of both stitch modes: fill the tables, run the engine, copy the result out, then
// report the new photo order and crop. A null image means failure or cancellation, and *error
// tells them apart when it was empty before.
QImage APPhotoStitchingEngine::stitch(Mode mode, QStringList* photos, tagRECT* cropRect,
                                      int* engineStyle, APStitchMessage* error) {
    APStitchMessage ignored;
    // From here on *error can be written without a test, also by the helpers.
    if (!error) error = &ignored;
    if (!photos || !cropRect) return QImage();
    try {
        const size_t n = static_cast<size_t>(photos->size());
        // At least one slot is allocated, because calloc of zero elements may return null and
        // would look like lack of memory. The true count is set next, and an empty list is refused
        // by checkPhotoSize.
        Tables tables(std::max<size_t>(n, 1));
        tables.count = n;
        if (!prepareTables(*photos, tables, error)) return QImage();

        // Old seam data may be freed by the engine as soon as it runs again.
        m_prcOverlaps = nullptr;
        m_nOverlaps = 0;
        m_ppDividingPath = nullptr;
        m_nPath = 0;
        m_hDib = nullptr;

        // The starting grid is one column for the vertical style and one row otherwise: 4 photos
        // give 1 x 4 or 4 x 1. The engine gets cols and rows by address and may change them.
        int64_t cols = mode == Mode::kStyled && m_stitchStyle == APEngineVertical
                           ? 1
                           : static_cast<int64_t>(n);
        // A single photo also has cols 1, and the test on n keeps it at 1 x 1.
        int64_t rows = cols == 1 && n != 1 ? static_cast<int64_t>(n) : 1;
        // APStitchProgressProc passes the engine's percentages to m_progress only in phases 2 and
        // 3.
        m_nPhase = 3;
        m_progress.begin(mode == Mode::kAuto ? kAutoStylePlan : kStitchPlan);
        m_told = &tables;
        // Clears m_told on every way out, exceptions included. It is declared after tables and so
        // destroyed before them, which means m_told never points at freed tables.
        struct ToldReset {
            const Tables** told;
            ~ToldReset() { *told = nullptr; }
        } toldReset{&m_told};

        DIB* result = nullptr;
        tagRECT crop{0, 0, 0, 0};
        tagRECT* overlaps = nullptr;
        int64_t overlapCount = 0;
        uint16_t** paths = nullptr;
        int64_t pathCount = 0;
        int64_t code;
        if (mode == Mode::kAuto) {
            uint32_t style = 0;
            code = StitchRunAutoStyle(m_handle, kAPStitchBackgroundBlack, tables.sizes.data, &cols,
                                      &rows, tables.names.data, &style, &result, &crop, &overlaps,
                                      &overlapCount, &paths, &pathCount);
            if (code == kStitchOk) {
                // The detected style replaces the one given to the constructor, so a later
                // DoStitch on this bridge picks its starting grid by it.
                m_stitchStyle = static_cast<int>(style);
                if (engineStyle) *engineStyle = m_stitchStyle;
            }
        } else {
            // The three calls form a chain in which each runs only if the one before succeeded.
            // The first code that is not kStitchOk falls through to the common check below.
            code = StitchSetImages(m_handle, static_cast<int64_t>(n), tables.names.data,
                                   tables.sizes.data);
            if (code == kStitchOk) {
                m_progress.endCall();
                m_progress.nextCall();
                code = StitchArrange(m_handle, tables.names.data, &cols, &rows, true, 4, 4);
            }
            if (code == kStitchOk) {
                m_progress.endCall();
                m_progress.nextCall();
                // The names table is the one the arrangement wrote: the engine writes into it
                // again when it drops a photo, so the program's order stays the engine's.
                code =
                    StitchRun(m_handle, kAPStitchBackgroundBlack, &cols, &rows, tables.names.data,
                              &result, &overlaps, &overlapCount, &paths, &pathCount, &crop);
            }
        }
        if (code != kStitchOk || !result) {
            // A run that failed after handing out its block keeps nothing of it.
            if (result) StitchReleaseResult(m_handle);
            // Success without a result block is treated as an internal error, so the caller still
            // gets a message.
            mapCode(code == kStitchOk ? kStitchInternal : code, error);
            return QImage();
        }
        m_progress.endCall();
        m_prcOverlaps = overlaps;
        m_nOverlaps = overlapCount;
        m_ppDividingPath = paths;
        m_nPath = pathCount;
        m_stitchCols = cols;
        m_stitchRows = rows;

        QImage image = convertDib2ImageRep(result);
        // The conversion has copied the pixels, so the block can go now, before the image is
        // tested. This way the failure return releases it too.
        StitchReleaseResult(m_handle);
        if (image.isNull()) {
            *error = APStitchMessage{QStringLiteral("IDS_NOMEMORY"), {}};
            return QImage();
        }
        // The conversion reversed the row order, so the crop is flipped by the same height to lie
        // on the same pixels.
        const tagRECT flipped = APFlipRect(crop, image.height());
        QStringList ordered;
        // The engine may have dropped photos and made the grid smaller: with 4 photos given and a
        // 3 x 1 grid left, 3 names are taken. The limit n keeps the loop inside the names table.
        const int64_t count = std::min<int64_t>(cols * rows, static_cast<int64_t>(n));
        for (int64_t i = 0; i < count; ++i) ordered.push_back(FromSlot(tables.names.data[i]));
        // The caller's crop and photo list are written only from here on, so a failed run leaves
        // both as they were.
        m_rcCrop = flipped;
        *cropRect = flipped;
        *photos = std::move(ordered);
        return image;
    } catch (const std::bad_alloc&) {
        *error = APStitchMessage{QStringLiteral("IDS_NOMEMORY"), {}};
    } catch (...) {
        *error = APStitchMessage{QStringLiteral("IDS_STITCH_FAILED"), {}};
    }
    return QImage();
}

// Copies a bottom-up BGR block into a top-down RGB image. A block whose header does not fit its
// own figures gives a null image.
QImage APPhotoStitchingEngine::convertDib2ImageRep(const DIB* dib) {
    if (!dib) return QImage();
    const DibInfoHeader h = ReadHeader(dib);
    // Only 24-bit blocks are the engine's results; reading another bit count as 3 bytes a
    // pixel would read past its rows.
    if (h.size != sizeof(DibInfoHeader) || h.bitCount != 24 || h.width <= 0 || h.height <= 0 ||
        h.width > INT_MAX / 4 || h.height > INT_MAX) {
        return QImage();
    }
    // A colour table may stand between header and pixels even at 24 bits, with 4 bytes an entry.
    // More than 256 entries are refused through the marker value tested below.
    const uint64_t paletteBytes = h.colorsUsed <= 256 ? h.colorsUsed * 4 : UINT64_MAX;
    // Block rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and occupy 16.
    const uint64_t stride = (static_cast<uint64_t>(h.width) * 3 + 3) / 4 * 4;
    // Dividing avoids the overflow that height times stride could have. With a stride of 16 and a
    // height of 2, an imageSize of 31 gives 1 whole row and is refused, while 32 passes.
    if (paletteBytes == UINT64_MAX || h.imageSize / stride < static_cast<uint64_t>(h.height)) {
        return QImage();
    }
    QImage image(static_cast<int>(h.width), static_cast<int>(h.height), QImage::Format_RGB888);
    if (image.isNull()) return QImage();
    const auto* bits = reinterpret_cast<const uint8_t*>(dib) + h.size + paletteBytes;
    const int64_t w = h.width;
    const qsizetype lineBytes = image.bytesPerLine();
    for (int64_t y = 0; y < h.height; ++y) {
        // The block's first row is the bottom of the picture, so image row 0 is read from block
        // row height - 1.
        const uint8_t* src = bits + static_cast<uint64_t>(h.height - 1 - y) * stride;
        uint8_t* dst = image.scanLine(static_cast<int>(y));
        for (int64_t x = 0; x < w; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        // dst now stands just past the last pixel, so this clears the row's padding.
        std::memset(dst, 0, static_cast<size_t>(lineBytes - 3 * w));
    }
    return image;
}

bool APPhotoStitchingEngine::get3PairPoint(tagPOINT pair, bool horizontal, tagPOINT ptTwins[6]) {
    if (!ptTwins) return false;
    // The engine works on a copy, so a call that fails halfway does not disturb the caller's six
    // points.
    tagPOINT found[6];
    std::copy(ptTwins, ptTwins + 6, found);
    if (StitchGet3PairPoint(m_handle, pair.x, pair.y, horizontal, found) != kStitchOk) {
        return false;
    }
    std::copy(found, found + 6, ptTwins);
    return true;
}

bool APPhotoStitchingEngine::AutoMatch(tagPOINT pair, bool horizontal, double viewScale,
                                       const tagPOINT* src, tagPOINT* dst) {
    if (!src || !dst) return false;
    // dst carries the starting guess in and the refined point out. Refining a copy leaves the
    // guess intact on failure.
    tagPOINT refined = *dst;
    if (StitchAutoMatch(m_handle, pair.x, pair.y, horizontal, src, &refined, viewScale) !=
        kStitchOk) {
        return false;
    }
    *dst = refined;
    return true;
}

// With onlyJudgeValid the answer is *valid, and m_hDib stays as it is. The returned block can then
// be null although the call succeeded, because stitch leaves m_hDib null. On failure *valid is
// unchanged.
DIB* APPhotoStitchingEngine::adjustPath(tagPOINT pair, bool horizontal,
                                        const tagPOINT ptsThrough[3], bool onlyJudgeValid,
                                        bool* valid, uint16_t** path) {
    if (!valid) return nullptr;
    bool possible = *valid;
    DIB* result = m_hDib;
    const int64_t code = StitchAdjustPath(m_handle, pair.x, pair.y, horizontal, ptsThrough,
                                          onlyJudgeValid, &possible, path, &result);
    if (code != kStitchOk) return nullptr;
    *valid = possible;
    if (!onlyJudgeValid) m_hDib = result;
    return m_hDib;
}

DIB* APPhotoStitchingEngine::fineTune(const int64_t points[12], tagPOINT pair, bool horizontal,
                                      int64_t* codeOut) {
    // Set first, so that a call without points reports kStitchInvalid rather than leaving the
    // caller's variable unset.
    if (codeOut) *codeOut = kStitchInvalid;
    if (!points) return nullptr;
    m_nPhase = 2;
    // There is no plan of weighted calls here as there is in stitch, since fine tuning is a single
    // engine call.
    m_progress.beginPassThrough();
    DIB* result = nullptr;
    tagRECT crop{0, 0, 0, 0};
    tagRECT* overlaps = nullptr;
    int64_t overlapCount = 0;
    uint16_t** paths = nullptr;
    int64_t pathCount = 0;
    const int64_t code = StitchFineTune(m_handle, points, pair.x, pair.y, horizontal, &result,
                                        &overlaps, &overlapCount, &paths, &pathCount, &crop);
    if (codeOut) *codeOut = code;
    if (code != kStitchOk || !result) {
        if (result) {
            // The engine got as far as handing out and then failed: the arrays it had
            // handed out before may be gone.
            m_prcOverlaps = nullptr;
            m_nOverlaps = 0;
            m_ppDividingPath = nullptr;
            m_nPath = 0;
            m_hDib = nullptr;
        }
        // When the engine failed without handing out a block, the members keep the previous seam
        // data and result.
        return nullptr;
    }
    // No QImage is made here, so the height for the flip comes from the block's own header. Unlike
    // in stitch, the block is not released but kept in m_hDib and returned.
    m_rcCrop = APFlipRect(crop, ReadHeader(result).height);
    m_prcOverlaps = overlaps;
    m_nOverlaps = overlapCount;
    m_ppDividingPath = paths;
    m_nPath = pathCount;
    // The previous result block is gone; the new one is the handle's.
    m_hDib = result;
    return result;
}

// Called by the engine during a run, with the bridge as context. The observer gets the raw
// percentage and the overall figure, while the responder gets the figure and may cancel.
void APPhotoStitchingEngine::APStitchProgressProc(int64_t percent, uint8_t* cancel, void* context) {
    auto* self = static_cast<APPhotoStitchingEngine*>(context);
    if (!self) return;
    if (self->m_nPhase == 2 || self->m_nPhase == 3) self->m_progress.report(percent);
    const float figure = self->m_progress.figure();
    if (self->m_observer) self->m_observer(percent, figure);
    if (!self->m_responser) return;
    // The responder starts from the engine's current flag. Afterwards the flag is only ever set,
    // so a cancel already asked for is not taken back by writing 0.
    bool cancelled = cancel && *cancel != 0;
    try {
        self->m_responser->stitchingProgressResponse(figure, &cancelled);
    } catch (...) {
        // Nothing may unwind through the engine; a responder that fails ends the run.
        cancelled = true;
    }
    if (cancel && cancelled) *cancel = 1;
}

// Decodes a photo when the engine asks for it and passes on an upright block, which the engine
// gives back through APStitchCloseImageProc. *out stays null on every failure.
int64_t APPhotoStitchingEngine::APStitchOpenImageProc(const char* path, DIB** out, void* context) {
    if (!out) return kStitchInternal;
    *out = nullptr;
    if (!path || !*path) return kStitchInternal;
    try {
        APPhotoSource source;
        if (!source.initWithPhoto(QString::fromUtf8(path)) || !source.open()) {
            return kStitchInternal;
        }
        DIB* block = source.imageDib(source.orientation());
        if (!block) return kStitchInternal;
        const DibInfoHeader h = ReadHeader(block);
        const auto* self = static_cast<const APPhotoStitchingEngine*>(context);
        // m_told is set only while stitch runs. When photos are loaded at other times, such as
        // during fineTune, there is no list to compare with.
        if (self && self->m_told) {
            for (const auto& [name, size] : self->m_told->told) {
                // The file changed since its size was read: the engine's buffers follow the
                // size it was told.
                if (name == path && (size.x != h.width || size.y != h.height)) {
                    // The block has not been counted yet, so it is freed directly. APStitchMemFree
                    // would lower g_liveBlocks for a block that never raised it.
                    std::free(block);
                    return kStitchInternal;
                }
            }
        }
        // Counted here because the block comes from imageDib and not from APStitchMemAlloc, yet is
        // freed through APStitchMemFree like the others.
        g_liveBlocks.fetch_add(1);
        *out = block;
        return kStitchOk;
    } catch (...) {
        return kStitchInternal;
    }
}

// Clears the engine's pointer as well, so closing the same reference twice frees the block once.
void APPhotoStitchingEngine::APStitchCloseImageProc(DIB** ref, void*) {
    if (!ref || !*ref) return;
    APStitchMemFree(*ref);
    *ref = nullptr;
}

int64_t APPhotoStitchingEngine::APStitchResultCreatedProc(DIB*, void*) {
    // Nothing to do: the result is taken from the out parameters when the engine call returns.
    return 0;
}

DIB* APPhotoStitchingEngine::APStitchMemAlloc(uint64_t bytes) {
    // Matters where size_t is narrower than 64 bits, since the cast below would cut the size and
    // return too small a block.
    if (bytes > SIZE_MAX) return nullptr;
    // A request for 0 bytes still gets one byte, because malloc(0) may return null and would look
    // like lack of memory.
    void* block = std::malloc(bytes ? static_cast<size_t>(bytes) : 1);
    if (block) g_liveBlocks.fetch_add(1);
    return static_cast<DIB*>(block);
}

void* APPhotoStitchingEngine::APStitchMemLock(DIB* block) {
    // The blocks are plain malloc'd memory that does not move, so the handle is already the
    // address and locking has nothing to do.
    return block;
}

int64_t APPhotoStitchingEngine::APStitchMemUnlock(DIB*) {
    return 1;
}

void APPhotoStitchingEngine::APStitchMemFree(DIB* block) {
    // A null block was never counted, so it must not lower the count.
    if (!block) return;
    g_liveBlocks.fetch_sub(1);
    std::free(block);
}
