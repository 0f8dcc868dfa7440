// What the 2.0 writers share with each other and with the other encoders:
// operand padding, the start of an operand (pad, then make room), the
// advance of position and length, and the place where the emulator's colour
// and font tables plug in.
#ifndef TWEM_SRC_ENCODING_PUT20_H
#define TWEM_SRC_ENCODING_PUT20_H

#include <cstdint>
#include <cstring>

#include "encoding/context.h"
#include "encoding/convert.h"

// Pads the operand length (and the write position with it) to a multiple of
// the alignment; pad bytes are left as they stand.
void padOperands(CgiContext *context, uint32_t alignment);

// Starts an operand: pads to the alignment, then makes room for reserveBytes
// (computed by the caller in 64 bits).  Returns the write position, or null
// when nothing is to be written: no element buffer, or no room (the element
// is then dropped).
uint8_t *beginOperandBytes(CgiContext *context, uint32_t alignment, uint64_t reserveBytes);

// The same for count items of itemBytes each with room for reserveItems of
// them; a negative count drops the element with CGI_ERR_BAD_OPERAND.
uint8_t *beginOperand(CgiContext *context, int32_t count, uint32_t alignment, uint32_t itemBytes,
                      int64_t reserveItems);

// Advances the write position and the operand length together.
void advance(CgiContext *context, uint32_t bytes);

template <typename T>
inline void store(uint8_t *at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
inline T load(const void *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The emulator's colour and font tables.  The colour operand and font
// writers need them to turn a colour index into a direct colour
// (GetColrDirect), a direct colour into a palette index (GetColrIndex), a
// font index into a name (GetFontDirect) and a name into an index
// (GetFontIndex), and to collect chart colours and fonts (AddColr, AddFont).
// They come with the emulator; until then every lookup is refused, which
// makes the writer drop the element with CGI_ERR_NO_WRITER, and collection
// records nothing.  Replace these bodies with the calls when the tables exist.
struct DirectColour {
    uint8_t slots[12];  // r, g, b component slots by the colour precision
};
inline bool emulatorColourOfIndex(CgiContext *, uint32_t /*indexSlot*/, DirectColour * /*out*/) {
    return false;  // GetColrDirect
}
inline bool emulatorIndexOfColour(CgiContext *, const DirectColour &, uint32_t * /*indexSlot*/) {
    return false;  // GetColrIndex
}
inline void emulatorCollectColour(CgiContext *, const DirectColour &) {}  // AddColr
inline bool emulatorFontName(CgiContext *, uint32_t /*index*/, const char ** /*name*/) {
    return false;  // GetFontDirect
}
inline bool emulatorFontIndex(CgiContext *, const char * /*name*/, uint32_t * /*index*/) {
    return false;  // GetFontIndex
}
inline void emulatorCollectFont(CgiContext *, const char * /*name*/) {}  // AddFont

#endif
