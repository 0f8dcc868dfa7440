// The record of hooks into the emulator (emulator_hooks_internal.h), which the
// emulator fills when it is part of the library.

#include "encoding/emulator_hooks_internal.h"

EmulatorHooks emulatorHooks = {};

bool boundThroughEmulator(const CgiContext *context) {
    const CgiDriverEntry2 entry = emulatorHooks.entry.producerEntry;
    return entry != nullptr && context->entry2 == entry;
}
