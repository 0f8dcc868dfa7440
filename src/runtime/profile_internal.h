// What the profile files share: growable text in blocks of the handle
// layer, the line reader, line cleaning and the opening of a profile file.
#ifndef TWEM_RUNTIME_PROFILE_INTERNAL_H
#define TWEM_RUNTIME_PROFILE_INTERNAL_H

#include <cstdint>

#include "twem/base.h"

// Text in a block of the handle layer, always terminated; zero-filled it is
// empty and holds no block.
struct ProfileText {
    char *data;
    uint32_t length;    // bytes before the terminator (the text may hold NULs)
    uint32_t capacity;  // bytes of the block
};

// Makes room for `length` bytes and a terminator; on failure the text stays
// as it was.  False when no block could be had.
bool profileTextReserve(ProfileText *text, uint64_t length);
bool profileTextAssign(ProfileText *text, const char *bytes, uint32_t length);
bool profileTextAppend(ProfileText *text, const char *bytes, uint32_t length);
void profileTextFree(ProfileText *text);

// Reads whole lines of any length from a stream.  A line ends at LF, CR or
// CR LF; a last line without a line end is a line too.
struct ProfileReader {
    GHANDLE stream;
    uint8_t chunk[4096];
    uint32_t index;  // next byte of the chunk
    uint32_t end;    // bytes in the chunk
    bool atEnd;
    bool afterCR;    // the last line ended with a CR: an LF next belongs to it
    ProfileText line;
    bool lineEnded;  // the line read had its line end
};

// 1: the next line is in reader->line (without its line end); 0: the file
// has ended; -1: a read failed or the line found no room.
int32_t profileReadLine(ProfileReader *reader);

// Cleans a line in place: removes every CR and LF, every double quote
// (a pair of them becomes one) unless quotes are kept, every '[' and ']'
// unless brackets are kept; cuts the line at its first ';'; strips spaces
// at both ends.
void IniCleanLine(char *line, bool keepBrackets, bool keepQuotes);
// Strips every c at both ends, or for '"' one at each end.
void IniTrimChar(char *line, char c);
// A copy of a section name, cleaned as header lines are.  False when no
// block could be had.
bool profileCleanSection(ProfileText *cleaned, const char *section);

// Opens a profile file: the name as given, else INIDIR/name.  When path is
// given it receives the path opened.  0 when neither opens.
GHANDLE profileOpen(const char *name, int32_t mode, ProfileText *path);

#endif
