#include "IIColourRun.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// Keeps the memory of one picture that nothing uses any more for the next run, which needs the
// same amount. Pictures give their memory back from whatever thread lets go of them last.
struct IIColourRunPool {
    std::mutex lock;
    std::uint8_t* spare = nullptr;
    std::size_t spareBytes = 0;

    ~IIColourRunPool() { std::free(spare); }

    std::uint8_t* take(std::size_t bytes) {
        std::lock_guard hold(lock);
        if (spare == nullptr || spareBytes != bytes) return nullptr;
        return std::exchange(spare, nullptr);
    }

    void give(std::uint8_t* data, std::size_t bytes) {
        {
            std::lock_guard hold(lock);
            if (spare == nullptr) {
                spare = data;
                spareBytes = bytes;
                return;
            }
        }
        std::free(data);
    }
};

namespace {

// What a reused picture carries to its cleanup: the pool outlives every picture of it.
struct Lease {
    std::shared_ptr<IIColourRunPool> pool;
    std::uint8_t* data;
    std::size_t bytes;
};

void giveBack(void* info) {
    auto* lease = static_cast<Lease*>(info);
    lease->pool->give(lease->data, lease->bytes);
    delete lease;
}

QImage asRgb888(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_RGB888) return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

IIColourRun::IIColourRun(const QImage& original)
    : m_original(asRgb888(original)),
      m_pool(std::make_shared<IIColourRunPool>()),
      m_engine(m_original.width(), m_original.height()) {
    setBitmapFactory({});
}

QImage IIColourRun::newBitmap(int width, int height) {
    // QImage answers a failed allocation with a null image.
    return QImage(width, height, QImage::Format_RGB888);
}

QImage IIColourRun::reusedBitmap(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::int64_t line = ((static_cast<std::int64_t>(width) * 24 + 31) / 32) * 4;
    const std::int64_t bytes = line * height;
    if (bytes / height != line) return {};
    const auto size = static_cast<std::size_t>(bytes);
    std::uint8_t* data = m_pool->take(size);
    if (data == nullptr) data = static_cast<std::uint8_t*>(std::malloc(size));
    if (data == nullptr) return {};
    auto* lease = new (std::nothrow) Lease{m_pool, data, size};
    if (lease == nullptr) {
        std::free(data);
        return {};
    }
    QImage image(data, width, height, static_cast<qsizetype>(line), QImage::Format_RGB888,
                 &giveBack, lease);
    if (image.isNull()) giveBack(lease);
    return image;
}

void IIColourRun::setBitmapFactory(BitmapFactory factory) {
    std::lock_guard lock(m_factoryLock);
    m_factory = factory ? std::move(factory)
                        : BitmapFactory([this](int w, int h) { return reusedBitmap(w, h); });
}

void IIColourRun::swapRedBlue(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                              std::int64_t lineBytes) {
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* p = pixels + y * lineBytes;
        std::uint8_t* const end = p + 3 * static_cast<std::int64_t>(width);
        for (; p != end; p += 3) std::swap(p[0], p[2]);
    }
}

std::unique_ptr<IIBGRData> IIColourRun::bgrData(const QImage& rgb) {
    auto data = IIBGRData::bgrData(rgb.width(), rgb.height());
    if (!data || (data->byteCount() > 0 && !data->imageData)) return nullptr;
    const std::int64_t row = 3 * static_cast<std::int64_t>(rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        std::uint8_t* out = data->imageData + static_cast<std::int64_t>(y) * data->imageLineBytes;
        std::memcpy(out, rgb.constScanLine(y), static_cast<std::size_t>(row));
        // The spare bytes carry no pixel; zero keeps every run's output the same.
        std::memset(out + row, 0, static_cast<std::size_t>(data->imageLineBytes - row));
    }
    swapRedBlue(data->imageData, data->imageWidth, data->imageHeight, data->imageLineBytes);
    return data;
}

const IIBGRData* IIColourRun::inputBGRData() {
    std::lock_guard lock(m_inputLock);
    if (!m_inputTried) {
        m_inputTried = true;
        m_input = bgrData(m_original);
    }
    return m_input.get();
}

QImage IIColourRun::run(IILomoEngineParam settings) {
    if (m_original.isNull()) return {};
    const IIBGRData* input = inputBGRData();
    if (!input) return {};
    BitmapFactory factory;
    {
        std::lock_guard lock(m_factoryLock);
        factory = m_factory;
    }
    // The run's copy of the unadjusted picture is the new picture itself: the engine adjusts
    // it in place and its bytes are then turned around to red, green, blue.
    QImage out = factory(input->imageWidth, input->imageHeight);
    if (out.isNull() || out.format() != QImage::Format_RGB888 ||
        out.bytesPerLine() != input->imageLineBytes || out.width() != input->imageWidth ||
        out.height() != input->imageHeight)
        return {};
    std::uint8_t* pixels = out.bits();
    std::memcpy(pixels, input->imageData, static_cast<std::size_t>(input->byteCount()));
    {
        std::lock_guard lock(m_engineLock);
        m_engine.setParameters(std::make_shared<IILomoEngineParam>(settings));
        m_engine.runLomo(pixels, input->imageWidth, input->imageHeight, input->imageLineBytes);
        m_engine.setParameters(nullptr);
    }
    swapRedBlue(pixels, input->imageWidth, input->imageHeight, input->imageLineBytes);
    return out;
}
