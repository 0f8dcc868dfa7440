// Graphical primitive elements of class 4.

#include "interface/emit.h"
#include "twem/element.h"
#include "twem/interface.h"

namespace {
constexpr ElementRow kPolyline = element(CGI_EL_POLYLINE);
}  // namespace

extern "C" CGIHANDLE CLine(CGIHANDLE handle, int16_t n, const void *slots) {
    return emit(handle, kPolyline, {points(n, slots)});
}
