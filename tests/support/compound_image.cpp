// Hand-built compound-file images for reader tests.

#include "compound_image.h"

#include <algorithm>

namespace twem_test {

// Builds a compound-file image in memory. The add functions cut data into sectors or mini sectors
// and link them in parallel allocation tables, where a position in the table is the sector's
// number. bytes() then appends the mini stream, MiniFAT, directory, FAT and DIFAT in that order
// and puts the header in front. Set the public fields and add all data before calling bytes(), and
// call it once, because it appends to the same state; the offset functions rely on the sector
// lists it fills.
void put16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = uint8_t(value);
    bytes.at(offset + 1) = uint8_t(value >> 8);
}

// Negative markers go through the unsigned cast: -2 is stored as FE FF FF FF. An offset past the
// end throws from at().
void put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + size_t(i)) = uint8_t(value >> (8 * i));
}

// A short or empty block is padded with zeros to 512 bytes; n must not exceed 512. The result is
// the sector's number, fixed by its position.
int32_t CompoundImage::appendSector(const uint8_t *data, size_t n) {
    std::vector<uint8_t> sector(512, 0);
    if (n > 0) std::copy(data, data + n, sector.begin());
    sectors_.push_back(sector);
    return int32_t(sectors_.size() - 1);
}

// Entries skipped while growing become -1 (free), which is how gap sectors end up unallocated.
void CompoundImage::setFat(int32_t index, int32_t value) {
    if (fat_.size() <= size_t(index)) fat_.resize(size_t(index) + 1, -1);
    fat_[size_t(index)] = value;
}

// Empty data takes no sector and gives -2. In an empty image, 1100 bytes with chainGap 1 take
// sectors 0, 2 and 4, linked 0 to 2 to 4 to -2, while 1 and 3 stay free.
int32_t CompoundImage::chain(const std::vector<uint8_t> &data, std::vector<int32_t> *sectors) {
    int32_t first = -2, previous = -1;
    for (size_t at = 0; at < data.size(); at += 512) {
        if (at > 0)
            for (uint32_t g = 0; g < chainGap; ++g) appendSector(nullptr, 0);
        int32_t s = appendSector(data.data() + at, std::min<size_t>(512, data.size() - at));
        // Each sector starts as the end of the chain; the next round overwrites that with a link.
        setFat(s, -2);
        if (sectors != nullptr) sectors->push_back(s);
        if (previous >= 0) setFat(previous, s);
        if (first < 0) first = s;
        previous = s;
    }
    return first;
}

int32_t CompoundImage::addRegular(const std::vector<uint8_t> &data) {
    return chain(data);
}

// mini_ and miniFat_ grow together, so 100 bytes added first take mini sectors 0 and 1, the second
// padded with 28 zeros.
int32_t CompoundImage::addMini(const std::vector<uint8_t> &data) {
    int32_t first = -2, previous = -1;
    for (size_t at = 0; at < data.size(); at += 64) {
        auto m = int32_t(mini_.size() / 64);
        mini_.resize(mini_.size() + 64, 0);
        std::copy(data.begin() + long(at), data.begin() + long(std::min<size_t>(data.size(), at + 64)),
                  mini_.begin() + long(m) * 64);
        miniFat_.push_back(-2);
        if (previous >= 0) miniFat_[size_t(previous)] = m;
        if (first < 0) first = m;
        previous = m;
    }
    return first;
}

int32_t CompoundImage::addEntry(const ImageEntry &entry) {
    entries_.push_back(entry);
    return int32_t(entries_.size() - 1);
}

// A FAT sector holds 128 four-byte entries: index 130 is at byte 8 of the second one.
size_t CompoundImage::fatEntryOffset(int32_t index) const {
    return sectorOffset(fatSectors.at(size_t(index) / 128)) + size_t(index % 128) * 4;
}

size_t CompoundImage::miniFatEntryOffset(int32_t index) const {
    return sectorOffset(miniFatSectors.at(size_t(index) / 128)) + size_t(index % 128) * 4;
}

size_t CompoundImage::entryOffset(int32_t index) const {
    return sectorOffset(directorySectors.at(size_t(index) / 4)) + size_t(index % 4) * 128;
}

std::vector<uint8_t> CompoundImage::bytes() {
    // The mini stream, then the MiniFAT, then the directory.
    if (!mini_.empty()) miniStreamStart = chain(mini_);
    // This must precede the directory's serialisation below. Without mini data the root gets start
    // -2 and size 0.
    if (!entries_.empty()) {
        entries_[0].start = miniStreamStart;
        entries_[0].size = uint32_t(mini_.size());
    }
    int32_t firstMiniFat = -2;
    uint32_t miniFatCount = 0;
    if (!miniFat_.empty() && !omitMiniFat) {
        std::vector<uint8_t> table;
        std::vector<int32_t> padded = miniFat_;
        // Free entries fill the table to whole sectors: 130 entries become 256, in two sectors.
        padded.resize((padded.size() + 127) / 128 * 128, -1);
        for (int32_t v : padded)
            for (int i = 0; i < 4; ++i) table.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        firstMiniFat = chain(table, &miniFatSectors);
        miniFatCount = uint32_t(padded.size() / 128);
    }
    std::vector<uint8_t> dir;
    for (const ImageEntry &e : entries_) {
        std::vector<uint8_t> raw(128, 0);
        for (size_t i = 0; i < e.name.size() && i < 32; ++i) raw[2 * i] = uint8_t(e.name[i]);
        // The length is in bytes and counts the terminator: a 10-character name gives 22.
        put16(raw, 64, uint16_t(e.nameLength >= 0 ? e.nameLength : int((e.name.size() + 1) * 2)));
        raw[66] = e.type;
        raw[67] = 1;
        put32(raw, 68, uint32_t(e.left));
        put32(raw, 72, uint32_t(e.right));
        put32(raw, 76, uint32_t(e.child));
        put32(raw, 116, uint32_t(e.start));
        put32(raw, 120, e.size);
        dir.insert(dir.end(), raw.begin(), raw.end());
    }
    int32_t firstDirectory = chain(dir, &directorySectors);

    // FAT and DIFAT sectors: enough to number every sector, their own
    // included.
    uint32_t n = 1, d = 0;
    // The FAT must also number its own sectors and the DIFAT's, so n grows until it fits: 300
    // sectors need n = 3, as 384 >= 303. The header lists 109 FAT sectors and each DIFAT sector
    // 127 more.
    for (;;) {
        d = n + extraFatSectors > 109 ? (n + extraFatSectors - 109 + 126) / 127 : 0;
        if (uint64_t(n) * 128 >= sectors_.size() + n + extraFatSectors + d) break;
        ++n;
    }
    n += extraFatSectors;
    auto firstFat = int32_t(sectors_.size());
    // These sectors are marked before they exist, since the tables written below must already
    // contain their entries. The appends must follow in the same order to receive these numbers.
    for (uint32_t i = 0; i < n; ++i) {
        fatSectors.push_back(firstFat + int32_t(i));
        setFat(firstFat + int32_t(i), -3);
    }
    auto firstDifat = int32_t(firstFat + int32_t(n));
    for (uint32_t i = 0; i < d; ++i) setFat(firstDifat + int32_t(i), -4);
    if (d > 0) firstDifatSector = firstDifat;
    fat_.resize(size_t(n) * 128, -1);
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<uint8_t> table;
        for (size_t k = 0; k < 128; ++k)
            for (int b = 0; b < 4; ++b) table.push_back(uint8_t(uint32_t(fat_[i * 128 + k]) >> (8 * b)));
        appendSector(table.data(), table.size());
    }
    std::vector<int32_t> difat(109 + size_t(d) * 127, -1);
    for (uint32_t i = 0; i < n; ++i) difat[i] = firstFat + int32_t(i);
    for (uint32_t k = 0; k < d; ++k) {
        std::vector<uint8_t> sector(512, 0);
        for (size_t i = 0; i < 127; ++i) put32(sector, i * 4, uint32_t(difat[109 + k * 127 + i]));
        // The last four bytes link to the next DIFAT sector; -2 ends the chain.
        put32(sector, 508, k + 1 < d ? uint32_t(firstDifat + int32_t(k) + 1) : uint32_t(-2));
        appendSector(sector.data(), sector.size());
    }

    std::vector<uint8_t> out(512, 0);
    std::copy(signature, signature + 8, out.begin());
    put16(out, 24, 0x3E);
    put16(out, 26, 3);
    put16(out, 28, byteOrder);
    put16(out, 30, sectorShift);
    put16(out, 32, miniSectorShift);
    put32(out, 44, n);
    put32(out, 48, uint32_t(firstDirectory));
    put32(out, 56, cutoff);
    put32(out, 60, uint32_t(firstMiniFat));
    put32(out, 64, miniFatCount);
    put32(out, 68, uint32_t(d > 0 ? firstDifat : -2));
    put32(out, 72, d);
    for (size_t i = 0; i < 109; ++i) put32(out, 76 + i * 4, uint32_t(difat[i]));
    // Sector s lands at (s + 1) * 512, as sectorOffset() expects.
    for (const auto &sector : sectors_) out.insert(out.end(), sector.begin(), sector.end());
    return out;
}

}  // namespace twem_test
