/*
 * Assembles a little-endian TIFF container in a byte vector, from front to back: header, first
 * directory, raw sub-directory, preview and sensor samples. Small helpers turn values into
 * entries, and PutIfd writes a list of them as a directory. Offsets to parts that come later are
 * not known at that point, so they are written as 0; PutIfd reports where each value field lies,
 * and MakeDng fills the offset in just before it appends the part.
 */
#include "TestRaw.h"

#include <algorithm>
#include <map>
#include <string>

namespace imagetest {
namespace {

using Bytes = std::vector<uint8_t>;

enum Type : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSRational = 10
};

// count is the number of values, not of bytes: three shorts have count 3 and 6 bytes of value.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    Bytes value;  // little-endian
};

// Low byte first whatever the machine's order: 0x0102 in 2 bytes gives 02 01. Bits beyond size are
// dropped.
void Put(Bytes& out, uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes that are already there, so at has to come from a directory written before.
void PutAt(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Entry Shorts(uint16_t tag, std::vector<uint32_t> values) {
    Entry e{tag, kShort, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values) Put(e.value, v, 2);
    return e;
}
Entry Long(uint16_t tag, uint32_t value) {
    Entry e{tag, kLong, 1, {}};
    Put(e.value, value, 4);
    return e;
}
Entry Bytes4(uint16_t tag, std::vector<uint8_t> values) {
    return Entry{tag, kByte, static_cast<uint32_t>(values.size()), values};
}
// The closing zero is part of the count, as TIFF requires. "Test" thus takes 5 bytes and no longer
// fits in the entry itself.
Entry Ascii(uint16_t tag, const std::string& text) {
    Entry e{tag, kAscii, static_cast<uint32_t>(text.size() + 1), Bytes(text.begin(), text.end())};
    e.value.push_back(0);
    return e;
}
Entry Rationals(uint16_t tag, uint16_t type, std::vector<double> values) {
    Entry e{tag, type, static_cast<uint32_t>(values.size()), {}};
    for (double v : values) {
        // Four decimals are kept: 1.0 becomes 10000 / 10000. The step through int32_t is needed
        // for negative matrix values, since converting a negative double straight to an unsigned
        // type is undefined.
        Put(e.value, static_cast<uint32_t>(static_cast<int32_t>(v * 10000.0)), 4);
        Put(e.value, 10000, 4);
    }
    return e;
}

// Writes one directory at the end of out, its long values right after it; answers where each
// tag's value field lies, for offsets filled in later.
std::map<uint16_t, size_t> PutIfd(Bytes& out, std::vector<Entry> entries) {
    // TIFF wants entries in ascending order of tag, so callers may list them in any order. Tags
    // must be unique, as the returned map is keyed by them.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
    const size_t start = out.size();
    // Long values begin after the 2-byte count, 12 bytes for each entry and the 4-byte link to the
    // next directory. For 21 entries at offset 8 that is 8 + 2 + 252 + 4 = 266.
    size_t overflow = start + 2 + 12 * entries.size() + 4;
    Bytes extra;
    std::map<uint16_t, size_t> fields;
    Put(out, entries.size(), 2);
    for (const Entry& e : entries) {
        Put(out, e.tag, 2);
        Put(out, e.type, 2);
        Put(out, e.count, 4);
        fields[e.tag] = out.size();
        // Values of up to four bytes sit in the field itself, padded with zeros at the end; longer
        // ones are replaced by their offset.
        if (e.value.size() <= 4) {
            Bytes v = e.value;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        } else {
            Put(out, overflow + extra.size(), 4);
            extra.insert(extra.end(), e.value.begin(), e.value.end());
            // Keeps the next value on an even offset, as TIFF requires. The padding is not counted
            // in the entry.
            if (extra.size() % 2) extra.push_back(0);
        }
    }
    Put(out, 0, 4);  // no next directory
    out.insert(out.end(), extra.begin(), extra.end());
    return fields;
}

// XYZ (D65) to linear sRGB: the camera sees sRGB's primaries.
const std::vector<double> kXyzToCamera = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                          0.0415, 0.0557,  -0.2040, 1.0570};

}  // namespace

Bytes MakeDng(const DngLayout& layout) {
    // The byte order mark, the TIFF number 42 and the offset 8 of the first directory, which
    // follows directly.
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const bool jpeg = !layout.previewJpeg.empty();
    const uint32_t thumbW = layout.previewWidth ? layout.previewWidth : 8;
    const uint32_t thumbH = layout.previewHeight ? layout.previewHeight : 6;
    const uint32_t thumbBytes =
        jpeg ? static_cast<uint32_t>(layout.previewJpeg.size()) : thumbW * thumbH * 3;
    // The zeros at 273 (preview data) and 330 (sub-directory) are filled in below. ThumbnailTest
    // finds 259 as the fifth entry, so adding or removing a lower tag shifts what it changes.
    std::vector<Entry> ifd0 = {
        Long(254, 1),  // reduced-resolution preview
        Long(256, thumbW),
        Long(257, thumbH),
        Shorts(258, {8, 8, 8}),
        Shorts(259, {jpeg ? 7u : 1u}),  // JPEG or none
        Shorts(262, {jpeg ? 6u : 2u}),  // YCbCr or RGB
        Ascii(271, "Tarvisso"),
        Ascii(272, "Test"),
        Long(273, 0),
        Shorts(274, {static_cast<uint32_t>(layout.orientation)}),
        Shorts(277, {3}),
        Long(278, thumbH),
        Long(279, thumbBytes),
        Shorts(284, {1}),
        Long(330, 0),
        Bytes4(50706, {1, 4, 0, 0}),
        Bytes4(50707, {1, 1, 0, 0}),
        Ascii(50708, "Tarvisso Test"),
        Rationals(50721, kSRational, kXyzToCamera),
        Rationals(50728, kRational, layout.asShotNeutral),
        Shorts(50778, {21}),  // D65
    };
    if (!layout.dateTime.empty()) ifd0.push_back(Ascii(306, layout.dateTime));
    if (!layout.dng) {  // the TIFF tags only: a camera's own container
        std::erase_if(ifd0, [](const Entry& e) { return e.tag >= 50706; });
    }
    const std::map<uint16_t, size_t> fields0 = PutIfd(out, ifd0);
    // Always the size of the full picture, even when storedPixels is smaller: the directory then
    // promises more data than the file holds.
    const uint32_t rawBytes = layout.width * layout.height * 2;
    PutAt(out, fields0.at(330), static_cast<uint32_t>(out.size()));  // SubIFDs
    const std::vector<Entry> raw = {
        Long(254, 0),
        Long(256, layout.width),
        Long(257, layout.height),
        Shorts(258, {16}),
        Shorts(259, {1}),
        Shorts(262, {32803}),  // colour filter array
        Long(273, 0),
        Shorts(277, {1}),
        Long(278, layout.height),
        Long(279, rawBytes),
        Shorts(284, {1}),
        Shorts(33421, {2, 2}),
        Bytes4(33422, {0, 1, 1, 2}),  // RGGB
        Shorts(50714, {0}),
        Shorts(50717, {4095}),
    };
    const std::map<uint16_t, size_t> fieldsRaw = PutIfd(out, raw);
    PutAt(out, fields0.at(273), static_cast<uint32_t>(out.size()));
    if (jpeg) {
        out.insert(out.end(), layout.previewJpeg.begin(), layout.previewJpeg.end());
        // Keeps the raw data on an even offset; thumbBytes still gives the JPEG's own length.
        if (out.size() % 2) out.push_back(0);
    } else {
        out.insert(out.end(), thumbBytes, 90);
    }
    PutAt(out, fieldsRaw.at(273), static_cast<uint32_t>(out.size()));
    uint64_t left = layout.storedPixels;
    for (uint32_t y = 0; y < layout.height && left > 0; ++y) {
        for (uint32_t x = 0; x < layout.width && left > 0; ++x, --left) {
            // Numbers the places of each 2 x 2 block 0 to 3 in the order of the filter pattern in
            // tag 33422: 0 is red, 1 and 2 are green, 3 is blue. At x = 3, y = 1 it is 2 + 1 = 3.
            const int site = (y % 2) * 2 + (x % 2);
            Put(out, site == 0 ? layout.red : site == 3 ? layout.blue : layout.green, 2);
        }
    }
    return out;
}

}  // namespace imagetest
