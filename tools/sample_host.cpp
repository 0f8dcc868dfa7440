// twem-host: a sample host.  It loads libtwem.so at run time as a host
// does (it is not linked with it), binds a driver of its own that prints
// every operation it receives, writes a short metafile through the function
// table (descriptors, a picture with a segment, a group, a polygon and a
// text with their attributes) and unbinds.
//
//   twem-host [--library PATH] [--kind0] [--driver-version HEX]
//
// --kind0 binds the driver in the first calling form; the library then asks
// it for its 2.0 entry.  --driver-version makes the driver report another
// version (one above the library's shows the refusal).

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "twem/driver.h"
#include "twem/element.h"
#include "twem/entry.h"
#include "twem/delimiters.h"
#include "twem/descriptors.h"
#include "twem/attributes.h"
#include "twem/primitives.h"

namespace {

// ---- The printing driver ------------------------------------------------

constexpr uint32_t kMaxShownBytes = 64;

uint32_t driverVersion = TWEM_INTERFACE_VERSION;

const char *operationName(int32_t operation) {
    switch (operation) {
    case CGI_OP_VERSION: return "version";
    case CGI_OP_ENTRY20: return "entry20";
    case CGI_OP_OPEN: return "open";
    case CGI_OP_READ: return "read";
    case CGI_OP_WRITE: return "write";
    case CGI_OP_CLOSE: return "close";
    default: return "unknown";
    }
}

void printBytes(const uint8_t *bytes, uint32_t n) {
    uint32_t shown = n < kMaxShownBytes ? n : kMaxShownBytes;
    for (uint32_t i = 0; i < shown; ++i) std::printf(" %02x", bytes[i]);
    if (n > shown) std::printf(" ...");
}

// Polyline operands: points of the 2.0 encoding, one after the other.
void printPoints(const uint8_t *operands, uint32_t n) {
    std::printf("          points:");
    for (uint32_t at = 0; at + sizeof(CgiPoint20) <= n; at += sizeof(CgiPoint20)) {
        CgiPoint20 point;
        std::memcpy(&point, operands + at, sizeof point);
        std::printf(" (%g, %g)", point.x, point.y);
    }
    std::printf("\n");
}

// One element record: header, then operands.  Only bytes inside the record
// the library handed over are read.
void printElement(const void *buffer, uint32_t length) {
    if (buffer == nullptr || length < CGI_ELEMENT_HEADER_SIZE) {
        std::printf("  short record, length %u\n", length);
        return;
    }
    CgiElementBuffer header;
    std::memcpy(&header, buffer, sizeof header);
    const uint8_t *operands = static_cast<const uint8_t *>(buffer) + CGI_ELEMENT_HEADER_SIZE;
    uint32_t available = length - CGI_ELEMENT_HEADER_SIZE;
    uint32_t present = header.length < available ? header.length : available;
    unsigned code = static_cast<uint32_t>(header.code) & 0xFFFFu;

    std::printf("  code 0x%03X  operands %u:", code, header.length);
    printBytes(operands, present);
    if (header.length > available) std::printf(" (record ends after %u)", available);
    std::printf("\n");
    if (code == CGI_EL_POLYLINE || code == CGI_EL_POLYGON) printPoints(operands, present);
}

void printOperation(int32_t operation, const void *buffer, uint32_t length) {
    std::printf("%-8s%3d", operationName(operation), operation);
    if (operation == CGI_OP_WRITE) {
        printElement(buffer, length);
    } else if (operation == CGI_OP_CLOSE) {
        std::printf("\n");
    } else {
        std::printf("  length %u\n", length);
    }
}

int32_t printingEntry2(uint32_t instance, int32_t operation, void *buffer, uint32_t length);

// Both calling forms end here.  Open leaves the support block as the library
// filled it; a read replies with nothing.
int32_t answer(int32_t operation, void *buffer, uint32_t length) {
    printOperation(operation, buffer, length);
    if (operation == CGI_OP_VERSION && buffer != nullptr && length >= sizeof driverVersion) {
        std::memcpy(buffer, &driverVersion, sizeof driverVersion);
    } else if (operation == CGI_OP_ENTRY20 && buffer != nullptr) {
        CgiDriverEntry2 entry = &printingEntry2;
        if (length < sizeof entry) return -1;
        std::memcpy(buffer, &entry, sizeof entry);
    }
    return 0;
}

int32_t printingEntry2(uint32_t, int32_t operation, void *buffer, uint32_t length) {
    return answer(operation, buffer, length);
}

int32_t printingEntry0(int32_t operation, void *buffer, uint16_t length) {
    return answer(operation, buffer, length);
}

// ---- The host -----------------------------------------------------------

struct Options {
    const char *library = TWEM_DEFAULT_LIBRARY;
    bool kind0 = false;
    uint32_t version = TWEM_INTERFACE_VERSION;
};

bool parseHex(const char *text, uint32_t *out) {
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 16);
    if (text[0] == 0 || text[0] == '-' || *end != 0 || errno != 0 || value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool parseOptions(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        bool hasValue = i + 1 < argc;
        if (std::strcmp(option, "--kind0") == 0) {
            options->kind0 = true;
        } else if (std::strcmp(option, "--library") == 0 && hasValue) {
            options->library = argv[++i];
        } else if (std::strcmp(option, "--driver-version") == 0 && hasValue) {
            if (!parseHex(argv[++i], &options->version)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The address of the entry table row called name, or null (with a message)
// when there is none or its id is not the expected one.
void *findEntry(const FltPointers &pointers, const char *name, uint16_t id) {
    for (uint16_t row = 0; pointers.table != nullptr && row < pointers.count; ++row) {
        const FltEntry &entry = pointers.table[row];
        if (entry.name == nullptr || std::strcmp(entry.name, name) != 0) continue;
        if (entry.id != id || entry.address == nullptr) {
            std::fprintf(stderr, "twem-host: entry %s has id %u, expected %u\n", name, entry.id, id);
            return nullptr;
        }
        return entry.address;
    }
    std::fprintf(stderr, "twem-host: no entry %s in the entry table\n", name);
    return nullptr;
}

template <typename Function>
Function symbol(void *library, const char *name) {
    void *address = dlsym(library, name);
    if (address == nullptr) std::fprintf(stderr, "twem-host: no symbol %s: %s\n", name, dlerror());
    return reinterpret_cast<Function>(address);
}

// The functions this host calls through the function table.
struct Calls {
    decltype(&C_Init) init;
    decltype(&C_OpenDevice) openDevice;
    decltype(&C_MFVersion) metafileVersion;
    decltype(&C_MFDesc) metafileDescription;
    decltype(&C_BeginPic) beginPicture;
    decltype(&CSetVDCExtent) vdcExtent;
    decltype(&C_BeginPicBody) beginPictureBody;
    decltype(&CBeginSeg) beginSegment;
    decltype(&CEndSeg) endSegment;
    decltype(&CBeginGroup) beginGroup;
    decltype(&CEndGroup) endGroup;
    decltype(&CLine) line;
    decltype(&CSetLineType) lineType;
    decltype(&CSetLineColr) lineColour;
    decltype(&CSetFillIntStyle) fillStyle;
    decltype(&CSetFillColr) fillColour;
    decltype(&CPolygon) polygon;
    decltype(&CSetCharHt) characterHeight;
    decltype(&CSetTextColr) textColour;
    decltype(&CText) text;
    decltype(&C_EndPic) endPicture;
    decltype(&C_CloseDevice) closeDevice;
    decltype(&C_CloseCGI) closeCgi;
};

template <typename Function>
bool tableWord(const CgiFuncTable *table, int number, const char *name, Function *out) {
    *out = reinterpret_cast<Function>(table->word[number]);
    if (*out == nullptr) std::fprintf(stderr, "twem-host: function table word %d (%s) is empty\n", number, name);
    return *out != nullptr;
}

#define TABLE_WORD(field, name) tableWord(table, TWEM_FN_##name, #name, &calls->field)

bool readTable(const CgiFuncTable *table, Calls *calls) {
    return TABLE_WORD(init, C_Init) && TABLE_WORD(openDevice, C_OpenDevice) &&
           TABLE_WORD(metafileVersion, C_MFVersion) && TABLE_WORD(metafileDescription, C_MFDesc) &&
           TABLE_WORD(beginPicture, C_BeginPic) && TABLE_WORD(vdcExtent, CSetVDCExtent) &&
           TABLE_WORD(beginPictureBody, C_BeginPicBody) && TABLE_WORD(beginSegment, CBeginSeg) &&
           TABLE_WORD(endSegment, CEndSeg) && TABLE_WORD(beginGroup, CBeginGroup) &&
           TABLE_WORD(endGroup, CEndGroup) && TABLE_WORD(line, CLine) && TABLE_WORD(lineType, CSetLineType) &&
           TABLE_WORD(lineColour, CSetLineColr) && TABLE_WORD(fillStyle, CSetFillIntStyle) &&
           TABLE_WORD(fillColour, CSetFillColr) && TABLE_WORD(polygon, CPolygon) &&
           TABLE_WORD(characterHeight, CSetCharHt) && TABLE_WORD(textColour, CSetTextColr) &&
           TABLE_WORD(text, CText) && TABLE_WORD(endPicture, C_EndPic) &&
           TABLE_WORD(closeDevice, C_CloseDevice) && TABLE_WORD(closeCgi, C_CloseCGI);
}

#undef TABLE_WORD

// Operand slots in the producer's layout at the default precisions: 16-bit
// integers and indexes at the start of a 4-byte slot, integer VDC of 16 bits
// at the start of an 8-byte slot (a point is two of them).
struct IntSlot {
    int16_t value;
    int16_t unused = 0;
};

template <size_t N>
struct PointSlots {
    uint8_t bytes[N][16] = {};
    explicit PointSlots(const int16_t (&points)[N][2]) {
        for (size_t i = 0; i < N; ++i) {
            std::memcpy(&bytes[i][0], &points[i][0], sizeof(int16_t));
            std::memcpy(&bytes[i][8], &points[i][1], sizeof(int16_t));
        }
    }
};

// A colour operand of an indexed producer: the colour index in the first
// slot of the 36-byte colour spec.
struct ColourSlot {
    int16_t index;
    uint8_t unused[34] = {};
};

// The metafile: descriptors, one picture (whose owed defaults the library
// sends) holding a segment and a group with a polyline each, then a filled
// polygon and a text with their attributes.
void writeMetafile(const Calls &calls, CGIHANDLE handle) {
    const IntSlot version{1};
    const IntSlot segment{1};
    const IntSlot group{2};
    const PointSlots<2> extent({{0, 0}, {200, 200}});
    const PointSlots<4> square({{10, 10}, {90, 10}, {90, 90}, {10, 90}});
    const PointSlots<3> line({{0, 0}, {100, 0}, {-100, 100}});
    const PointSlots<3> triangle({{100, 100}, {180, 100}, {140, 170}});
    const PointSlots<1> origin({{20, 150}});
    const IntSlot dashed{2};
    const IntSlot height{12};
    const ColourSlot red{2};
    const ColourSlot green{3};
    const ColourSlot black{1};

    calls.openDevice(handle, "sample");
    calls.metafileVersion(handle, &version);
    calls.metafileDescription(handle, "a sample metafile");
    calls.beginPicture(handle, "picture 1");
    calls.vdcExtent(handle, extent.bytes);
    calls.beginPictureBody(handle);
    calls.beginSegment(handle, &segment, extent.bytes, "square");
    calls.line(handle, 4, square.bytes);
    calls.endSegment(handle);
    calls.beginGroup(handle, &group, extent.bytes);
    calls.line(handle, 3, line.bytes);
    calls.endGroup(handle);
    calls.lineType(handle, &dashed);
    calls.lineColour(handle, &red);
    calls.fillStyle(handle, 1);
    calls.fillColour(handle, &green);
    calls.polygon(handle, 3, triangle.bytes);
    calls.characterHeight(handle, &height);
    calls.textColour(handle, &black);
    calls.text(handle, origin.bytes, 1, "twem");
    calls.endPicture(handle);
    calls.closeDevice(handle);
}

// Everything between loading and closing the library; the exit status.
int run(void *library, const Options &options) {
    auto loadPointers = symbol<decltype(&fltLoadPointers)>(library, "fltLoadPointers");
    auto term2 = symbol<decltype(&C_Term2)>(library, "C_Term2");
    if (loadPointers == nullptr || term2 == nullptr) return 1;

    FltPointers pointers{};
    loadPointers(&pointers);
    auto openCgi = reinterpret_cast<decltype(&C_OpenCGI)>(findEntry(pointers, "C_OpenCGI", FLT_ID_OPEN_CGI));
    auto getAddr =
        reinterpret_cast<decltype(&C_GetTWEMAddr)>(findEntry(pointers, "C_GetTWEMAddr", FLT_ID_GET_TWEM_ADDR));
    if (openCgi == nullptr || getAddr == nullptr) return 1;

    CGIHANDLE handle = openCgi();
    if (handle == nullptr) {
        std::fprintf(stderr, "twem-host: C_OpenCGI returned 0\n");
        return 1;
    }
    const CgiFuncTable *table = getAddr(handle);
    Calls calls{};
    if (table == nullptr || !readTable(table, &calls)) {
        if (table == nullptr) std::fprintf(stderr, "twem-host: C_GetTWEMAddr returned 0\n");
        // Without the table there is no C_CloseCGI to call: the handle leaks.
        if (calls.closeCgi != nullptr) calls.closeCgi(handle);
        return 1;
    }

    CgiDriverDesc driver{};
    if (options.kind0) {
        driver.kind = CGI_DRIVER_KIND0;
        driver.entry0 = &printingEntry0;
    } else {
        driver.kind = CGI_DRIVER_KIND2;
        driver.entry2 = &printingEntry2;
    }
    driverVersion = options.version;

    int status = 0;
    int32_t result = calls.init(handle, 0, 0, 1, 0, &driver);
    if (result != 0) {
        std::fprintf(stderr, "twem-host: driver refused: C_Init returned %d\n", result);
        status = 1;
    } else {
        writeMetafile(calls, handle);
    }
    term2(handle, 1);
    calls.closeCgi(handle);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: twem-host [--library PATH] [--kind0] [--driver-version HEX]\n");
        return 2;
    }
    void *library = dlopen(options.library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "twem-host: cannot load %s: %s\n", options.library, dlerror());
        return 1;
    }
    int status = run(library, options);
    std::fflush(stdout);
    dlclose(library);
    return status;
}
