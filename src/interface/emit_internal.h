// The one shape of the interface functions: take the context, choose the
// element code by the encoding, write the header, the operands in order
// through the writer slots of their kinds, end the element (which sends
// it), count it, and return the handle.  Each interface function is a thin
// wrapper that names its element row and lists its operands; state it keeps
// before or after writing is the wrapper's own code around emit().
#ifndef TWEM_SRC_INTERFACE_EMIT_INTERNAL_H
#define TWEM_SRC_INTERFACE_EMIT_INTERNAL_H

#include <initializer_list>
#include <iterator>

#include "encoding/context_internal.h"
#include "encoding/convert_internal.h"
#include "encoding/put20_internal.h"
#include "twem/catalogue.h"

// Codes of an element in both encodings and its use counter.
struct ElementRow {
    int16_t code20;
    int16_t code1x;
    int8_t counterClass;  // -1: the element is not counted
    int8_t counterIndex;
};

// The element catalogue's rows as the interface reads them.
#define TWEM_INTERFACE_ROW(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    {int16_t(code20), int16_t(code1x), int8_t(counterClass), int8_t(counterIndex)},
inline constexpr ElementRow kElementRows[] = {TWEM_ELEMENT_CATALOGUE(TWEM_INTERFACE_ROW)};
#undef TWEM_INTERFACE_ROW

constexpr bool elementCodesAscend() {
    for (size_t i = 1; i < std::size(kElementRows); ++i) {
        if (kElementRows[i - 1].code20 >= kElementRows[i].code20) return false;
    }
    return true;
}
static_assert(elementCodesAscend(), "the catalogue's rows ascend by 2.0 code, each code once");

// Never defined: reached only while compiling an element() of a code that
// has no catalogue row, which then does not compile.
void elementCodeWithoutCatalogueRow();

// The catalogue row of the element with this 2.0 code, found while
// compiling.
consteval ElementRow element(int code20) {
    for (const ElementRow &row : kElementRows) {
        if (row.code20 == code20) return row;
    }
    elementCodeWithoutCatalogueRow();
    return {};
}

// One operand in writing order: the writer slot of its kind, the count the
// writer takes, and the address of the producer's slots.  Enumerated values
// come by value and are kept in the operand itself.  Structure begin and end
// carry an alignment in count; a colour list its byte count, its data and
// the address of the local colour precision's slot in extra.
struct Operand {
    enum Shape : uint8_t { Slots, Alignment, ColourList };
    CgiWriterSlot slot;
    int32_t count;
    const void *data;
    int16_t value;
    Shape shape;
    const void *extra;
};

// n operand slots of a writer that takes (count, slots).
inline Operand ops(CgiWriterSlot slot, int32_t n, const void *data) {
    return {slot, n, data, 0, Operand::Slots, nullptr};
}
inline Operand enums(int16_t value) {
    return {CGI_W_ENUM, 1, nullptr, value, Operand::Slots, nullptr};
}
inline Operand structBegin(int32_t alignment) {
    return {CGI_W_STRUCT_BEGIN, alignment, nullptr, 0, Operand::Alignment, nullptr};
}
inline Operand structEnd(int32_t alignment) {
    return {CGI_W_STRUCT_END, alignment, nullptr, 0, Operand::Alignment, nullptr};
}
inline Operand colourList(uint32_t bytes, const void *data, const void *precisionSlot) {
    return {CGI_W_COLOUR_LIST, int32_t(bytes), data, 0, Operand::ColourList, precisionSlot};
}
// One string: the writer takes a list of string addresses.
inline Operand str(const char *const &text) {
    return {CGI_W_STRING, 1, &text, 0, Operand::Slots, nullptr};
}
inline Operand points(int32_t n, const void *slots) {
    return {CGI_W_POINT, n, slots, 0, Operand::Slots, nullptr};
}

// The code the context's encoding writes for the row.
inline int16_t elementCode(const CgiContext *context, const ElementRow &row) {
    return context->encoding20 ? row.code20 : row.code1x;
}

// Writes one operand through its writer slot.
void writeOperand(CgiContext *context, const Operand &operand);

// Adds 1 to the row's use counter, if it has one.
inline void countElement(CgiContext *context, const ElementRow &row) {
    if (row.counterClass < 0) return;
    ++context->useCounters[useCounterIndex(row.counterClass, row.counterIndex)];
}

// Sends a record another context wrote (the producer's, which the emulator
// was handed) as the context's own element of the row: a record whose code,
// length and operand bytes are those the context would write for it goes
// out under the context's header words (its driver instance, and the
// reserved word its buffer holds), which are put back afterwards, with the
// errors and count the context's own element would leave.  The caller has
// checked the bytes, that the context has a buffer and writes20Frame.
inline void sendRecordAsItStands(CgiContext *context, CgiElementBuffer *element, const ElementRow &row) {
    const uint32_t instance = element->instance, reserved = element->reserved;
    if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(element->code);
    element->instance = context->driverInstance;
    element->reserved = reinterpret_cast<const CgiElementBuffer *>(context->buffer20)->reserved;
    endElement20(context, element);
    element->instance = instance;
    element->reserved = reserved;
    countElement(context, row);
}

// Writes one element and returns the handle; 0, with nothing written, for
// an address that is not a live handle.
CGIHANDLE emit(CGIHANDLE handle, const ElementRow &row, std::initializer_list<Operand> operands);

// The same for a context the caller found live (liveContext) and has not
// given up since: the element is written without asking again.
CGIHANDLE emitLive(CgiContext *context, const ElementRow &row, std::initializer_list<Operand> operands);

// Elements of one operand for a caller that holds a checked context and the
// operand as a value rather than a producer's slot (the emulator writing on
// its second context): the same bytes, errors and counts as emitLive with
// the operand in a slot of the context's precision, which is how they are
// written where the 2.0 writers of put20_internal.h do not apply.
// - emitIndexValue: an index (CGI_W_INDEX);
// - emitEnumValue: an enumerated value (CGI_W_ENUM);
// - emitVdcValue: a VDC value through the VDC writer or a width writer.
inline CGIHANDLE emitIndexValue(CgiContext *context, const ElementRow &row, int32_t value) {
    if (!put20IndexElement(context, row.code20, value)) {
        const CgiIntSlot slot = intSlot(context->indexPrecision, value);
        return emitLive(context, row, {ops(CGI_W_INDEX, 1, &slot)});
    }
    countElement(context, row);
    return context;
}

inline CGIHANDLE emitEnumValue(CgiContext *context, const ElementRow &row, int16_t value) {
    if (!put20EnumElement(context, row.code20, value)) return emitLive(context, row, {enums(value)});
    countElement(context, row);
    return context;
}

inline CGIHANDLE emitVdcValue(CgiContext *context, const ElementRow &row, CgiWriterSlot slot, double value) {
    if (!put20VdcElement(context, row.code20, slot, value)) {
        CgiRealSlot vdc{};
        encodeVdc(context, vdc.bytes, value, kVdcConverter);
        return emitLive(context, row, {ops(slot, 1, &vdc)});
    }
    countElement(context, row);
    return context;
}

// The same steps for an element whose operands a fixed list cannot describe
// (counts read from slots, repeated records): body(context) writes them
// between header and end.  emitWithLive is the form for a context the
// caller found live.
template <typename Body>
CGIHANDLE emitWithLive(CgiContext *context, const ElementRow &row, Body body) {
    writeHeader(context, elementCode(context, row));
    body(context);
    writeEnd(context);
    countElement(context, row);
    CgiGlobalUnlock(context);
    return context;
}
// emitWithLive for a caller that writes whole elements on a context it
// holds (the emulator on its second context): where the header and end
// writers are the 2.0 encoding's own, their work is done here, without the
// calls through the slots.  The same bytes, errors and counts.
template <typename Body>
CGIHANDLE emitHeldWith(CgiContext *context, const ElementRow &row, Body body) {
    if (row.code20 == CGI_EL_ESCAPE || !writes20Frame(context)) return emitWithLive(context, row, body);
    beginElement20(context, row.code20);
    body(context);
    endElement20(context, reinterpret_cast<CgiElementBuffer *>(context->buffer20));
    countElement(context, row);
    return context;
}
template <typename Body>
CGIHANDLE emitWith(CGIHANDLE handle, const ElementRow &row, Body body) {
    CgiContext *context = liveContext(handle);
    if (context == nullptr) return nullptr;
    return emitWithLive(context, row, body);
}

#endif
