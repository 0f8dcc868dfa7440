/* Profile files: INI-style settings files read and written by section and
 * key, the "QOR.INI" forms of the same calls, and where profile files are
 * looked for.
 *
 * A section runs from its header line ("[name]") to the next line that
 * begins with '['; a key line is "key=value"; ';' starts a comment wherever
 * it stands.  Section and key names are compared without regard to case.
 * Reading compares a key with the line's text before its '=' as it stands
 * (spaces included); writing compares it with that text trimmed.  A value
 * in double quotes is read without them.  Later sections of the same name
 * are searched, listed and written as well.  Lines of any length are read
 * whole, and a last line without its line end is read like any other.
 *
 * The environment variable INIDIR, read on every call, names a directory in
 * which profile files are also looked for. */
#ifndef TWEM_PROFILE_H
#define TWEM_PROFILE_H

#include "twem/base.h"

/* The profile file of the GetProfile and WriteProfile forms. */
#define QOR_PROFILE_NAME "QOR.INI"
/* Bytes of the name buffer of GetProfileDirectory: what it writes there
 * (terminator included) never needs more. */
#define QOR_PROFILE_PATH_SIZE 160

TWEM_BEGIN_DECLS

/* Reads the value of key in section into buffer (size bytes, which are
 * cleared first): at most size - 1 characters and a terminator.  Returns
 * the characters copied.  When the key, the section or the file is missing,
 * the buffer holds the default (cut to size - 1 characters) and the result
 * is its length as copied (with a null buffer: the default's length).
 * A null key lists the section's keys instead: each key and a terminator,
 * one more terminator after the last, and the result is the sum of the
 * keys' lengths; a list that does not fit is cut, ends in two terminators
 * and gives size - 1.  A null or empty section or a null default gives 0
 * and leaves the buffer alone.  With a null buffer nothing is copied. */
TWEM_API uint32_t GetPrivateProfileString(const char *section, const char *key, const char *defaultValue,
                                          char *buffer, uint32_t size, const char *file);
/* The value as an integer: "0x" or "0X" and hexadecimal digits, else the
 * leading decimal digits (a sign or a blank first gives 0), 32-bit
 * arithmetic; the default when the value is missing or empty. */
TWEM_API int32_t GetPrivateProfileInt(const char *section, const char *key, int32_t defaultValue,
                                      const char *file);
/* Sets key to value in section (each line of that key in the section is
 * replaced, or the line is added at the section's end; a missing section is
 * added at the end of the file, a missing file is created); a null value
 * deletes the key's lines (a section left empty loses its header); a null
 * key deletes the section.  The file is rewritten through a temporary file
 * in its own directory, with the mode of the file and the line end of its
 * first line (LF for a new file), and then put in its place; a write that
 * changes nothing leaves the file alone.  A key or value holding a CR or LF
 * is refused.  Returns 0 in every case. */
TWEM_API int32_t WritePrivateProfileString(const char *section, const char *key, const char *value,
                                           const char *file);

TWEM_API uint32_t GetProfileString(const char *section, const char *key, const char *defaultValue,
                                   char *buffer, uint32_t size);
TWEM_API int32_t GetProfileInt(const char *section, const char *key, int32_t defaultValue);
TWEM_API int32_t WriteProfileString(const char *section, const char *key, const char *value);

/* Finds a profile file: INIDIR/name first, then the name as given.  When
 * name is empty and a fallback path is given, the name becomes the
 * fallback's base name (cut at its last '.') with ".ini".  name must have
 * room for QOR_PROFILE_PATH_SIZE bytes; a path that would not fit is not
 * tried.  Returns 0 when found (name then holds the path found), 1 when
 * not (name unchanged apart from the fallback name). */
TWEM_API int32_t GetProfileDirectory(char *name, const char *fallback);

/* Opens a profile file as a stream in the given stream open mode: the name
 * as given, else INIDIR/name.  When size is positive the path opened is
 * written back into name (size bytes); a path that does not fit fails the
 * open.  Returns the stream, 0 on failure. */
TWEM_API GHANDLE INIopen(char *name, int16_t size, int32_t mode);
/* Closes a stream from INIopen; 0 is ignored. */
TWEM_API void INIclose(GHANDLE stream);

TWEM_END_DECLS

#endif
