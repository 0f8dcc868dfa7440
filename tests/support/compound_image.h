// Compound-file images built by hand for reader tests, byte by byte from the
// format's definition (version 3, 512-byte sectors, 64-byte mini sectors),
// independent of the library's writer; with the positions of their parts,
// so that a test can damage one.
#ifndef TWEM_TESTS_SUPPORT_COMPOUND_IMAGE_H
#define TWEM_TESTS_SUPPORT_COMPOUND_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace twem_test {

struct ImageEntry {
    std::string name;
    uint8_t type;  // 5 root, 1 storage, 2 stream
    int32_t left = -1;
    int32_t right = -1;
    int32_t child = -1;
    int32_t start = -2;
    uint32_t size = 0;
    int nameLength = -1;  // -1: (characters + 1) x 2
};

class CompoundImage {
public:
    // Header fields.
    uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    uint16_t byteOrder = 0xFFFE;
    uint16_t sectorShift = 9;
    uint16_t miniSectorShift = 6;
    uint32_t cutoff = 4096;
    // FAT sectors beyond those needed (all free), to make the FAT need a DIFAT.
    uint32_t extraFatSectors = 0;
    // No MiniFAT even when small streams were added (their entries then point
    // into nothing).
    bool omitMiniFat = false;
    // Free sectors left between the sectors of every chain, so that a reader
    // that steps through sectors instead of following the chain is caught.
    uint32_t chainGap = 0;

    // Data in regular sectors, chained in the FAT: the first sector (-2 for
    // no data).
    int32_t addRegular(const std::vector<uint8_t> &data);
    // Data in the mini stream, chained in the MiniFAT: the first mini sector.
    int32_t addMini(const std::vector<uint8_t> &data);
    // A directory entry: its index.  Entry 0 should be the root; its start
    // and size are set to the mini stream's by bytes().
    int32_t addEntry(const ImageEntry &entry);
    ImageEntry &entry(int32_t index) { return entries_[size_t(index)]; }

    // The whole file.
    std::vector<uint8_t> bytes();

    // Where things went, once bytes() has run.
    static size_t sectorOffset(int32_t sector) { return (size_t(sector) + 1) * 512; }
    size_t fatEntryOffset(int32_t index) const;
    size_t miniFatEntryOffset(int32_t index) const;
    size_t entryOffset(int32_t index) const;
    int32_t miniStreamStart = -2;
    std::vector<int32_t> directorySectors;
    std::vector<int32_t> fatSectors;
    std::vector<int32_t> miniFatSectors;
    int32_t firstDifatSector = -2;

private:
    std::vector<std::vector<uint8_t>> sectors_;
    std::vector<int32_t> fat_;
    std::vector<int32_t> miniFat_;
    std::vector<uint8_t> mini_;
    std::vector<ImageEntry> entries_;

    int32_t appendSector(const uint8_t *data, size_t n);
    void setFat(int32_t index, int32_t value);
    int32_t chain(const std::vector<uint8_t> &data, std::vector<int32_t> *sectors = nullptr);
};

// Little-endian stores into an image.
void put16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value);
void put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value);

}  // namespace twem_test

#endif
