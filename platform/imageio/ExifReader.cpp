// The few EXIF facts the programs use, through exiv2.
#include <exiv2/exiv2.hpp>

#include "Internal.h"

namespace imageio::detail {
namespace {

// exiv2 sets up its XMP parser on first use, which is not safe from several threads at once.
void InitialiseOnce() {
    // A function-local static is initialised by one thread while others wait; if the
    // initialisation throws, the next call tries again.
    static const bool initialised = [] {
        Exiv2::XmpParser::initialize();
        return true;
    }();
    (void)initialised;
}

const Exiv2::Exifdatum* Find(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    // An entry without values counts as missing, so callers that get a pointer can convert its
    // first value.
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

double Resolution(const Exiv2::ExifData& exif, const char* key, int unit) {
    const Exiv2::Exifdatum* datum = Find(exif, key);
    if (!datum) return 0.0;
    const Exiv2::Rational r = datum->toRational();
    // Zero stands for an unknown resolution; the test also keeps a zero denominator out of the
    // division.
    if (r.first <= 0 || r.second <= 0) return 0.0;
    return DotsPerInch(static_cast<double>(r.first) / r.second, unit);
}

}  // namespace

ExifFacts ReadExifFacts(std::span<const uint8_t> bytes) {
    ExifFacts facts;
    // An exception anywhere in this block discards the facts gathered so far, the colour profile
    // included.
    try {
        InitialiseOnce();
        // The size is passed on as a long, so larger input is turned away before the cast could
        // change it.
        if (bytes.empty() || bytes.size() > static_cast<size_t>(LONG_MAX)) return facts;
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (!image.get()) return facts;
        image->readMetadata();
        if (const Exiv2::DataBuf* icc = image->iccProfile(); icc && icc->size_ > 0) {
            // The bytes are copied because the buffer belongs to the image, which is gone on
            // return. This comes before the test for empty EXIF, so a picture with only a profile
            // still reports it.
            facts.iccProfile.assign(icc->pData_, icc->pData_ + icc->size_);
        }
        const Exiv2::ExifData& exif = image->exifData();
        if (exif.empty()) return facts;
        if (const Exiv2::Exifdatum* o = Find(exif, "Exif.Image.Orientation")) {
            const long value = o->toLong();
            // Values outside 1 to 8 become 0; a stored 9, for example, is not passed on.
            facts.orientation = value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
        }
        // Inches are assumed when the unit tag is missing, as the EXIF standard says; 3 means
        // centimetres. With another unit both resolutions keep their defaults.
        int unit = 2;
        if (const Exiv2::Exifdatum* u = Find(exif, "Exif.Image.ResolutionUnit")) {
            unit = static_cast<int>(u->toLong());
        }
        if (unit == 2 || unit == 3) {
            facts.dpiX = Resolution(exif, "Exif.Image.XResolution", unit);
            facts.dpiY = Resolution(exif, "Exif.Image.YResolution", unit);
        }
        // The digitised date is preferred; the original date is read only when the first is
        // missing or empty.
        for (const char* key : {"Exif.Photo.DateTimeDigitized", "Exif.Photo.DateTimeOriginal"}) {
            if (const Exiv2::Exifdatum* d = Find(exif, key)) {
                facts.captureDate = d->toString();
                if (!facts.captureDate.empty()) break;
            }
        }
    } catch (...) {
        // A damaged EXIF block tells nothing; the pixels decide whether the file is good.
        return ExifFacts{};
    }
    return facts;
}

}  // namespace imageio::detail
