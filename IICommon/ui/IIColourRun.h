#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "IIBGRData.h"
#include "IILomoEngine.h"
#include "IILomoEngineParam.h"

struct IIColourRunPool;

// The colour engine over one unadjusted picture: every run starts from that picture with its
// own copy of the settings and gives a new RGB888 picture (rows from the top, rows of
// ((width x 24 + 31) / 32) x 4 bytes). Runs may come from any thread; they take turns.
class IIColourRun {
  public:
    // Makes the picture a run writes into; a null image stands for memory that could not be
    // obtained.
    using BitmapFactory = std::function<QImage(int width, int height)>;

    // The picture is converted to RGB888 when it is in another format.
    explicit IIColourRun(const QImage& original);
    IIColourRun(const IIColourRun&) = delete;
    IIColourRun& operator=(const IIColourRun&) = delete;

    const QImage& original() const { return m_original; }

    // The adjusted picture; null when a buffer could not be obtained (nothing else changes).
    // The settings are the run's own copy: the caller may go on changing its record.
    QImage run(IILomoEngineParam settings);

    // Tests: stands in for the allocation of the new picture.
    void setBitmapFactory(BitmapFactory factory);

    // The original as the engine takes it (blue, green, red), made on first use; null when its
    // memory could not be obtained.
    const IIBGRData* inputBGRData();

    // The blue-green-red buffer of an RGB888 picture; null when memory runs out.
    static std::unique_ptr<IIBGRData> bgrData(const QImage& rgb);
    // Turns every pixel's three bytes around in place (blue, green, red to red, green, blue,
    // and back).
    static void swapRedBlue(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                            std::int64_t lineBytes);
    // A plain new picture of the layout above.
    static QImage newBitmap(int width, int height);
    // The same, in memory that an earlier run's picture gave back once nothing used it any
    // more, when there is such memory: a large picture's fresh pages cost as much to touch as
    // a good part of the engine's work.
    QImage reusedBitmap(int width, int height);

  private:
    QImage m_original;
    std::shared_ptr<IIColourRunPool> m_pool;
    std::mutex m_inputLock;
    std::unique_ptr<IIBGRData> m_input;
    bool m_inputTried = false;
    std::mutex m_engineLock;
    IILomoEngine m_engine;
    std::mutex m_factoryLock;
    BitmapFactory m_factory;
};
