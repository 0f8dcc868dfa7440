// Graphical primitive elements of class 4.

#include "encoding/context.h"
#include "twem/element.h"
#include "twem/interface.h"

extern "C" CGIHANDLE CLine(CGIHANDLE handle, int16_t n, const void *points) {
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return handle;
    writeHeader(context, CGI_EL_POLYLINE);
    writeOperands(context, CGI_W_POINT, n, points);
    writeEnd(context);
    CgiGlobalUnlock(handle);
    return handle;
}
