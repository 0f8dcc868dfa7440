// Profile files, write side: setting or deleting a key, deleting a section.
//
// The file is rewritten line by line into a temporary file made
// exclusively in the profile's own directory, with the profile's mode, and
// the temporary file is then renamed over the profile, so that the profile
// is never missing or half written: any failure on the way leaves it as it
// was.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/profile_internal.h"
#include "twem/helpers.h"
#include "twem/profile.h"
#include "twem/stream.h"

namespace {

enum class Change { SetKey, DeleteKey, DeleteSection };

constexpr char kTempSuffix[] = "/.tweminiXXXXXX";
// The mode of a new profile when the process's file mask cannot be read:
// the owner's read and write only.
constexpr mode_t kFallbackUmask = 077;

bool holdsLineBreak(const char *text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

// The process's file mask, read without changing it (umask() would set it
// for every thread of the host for a moment).
mode_t currentUmask() {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return kFallbackUmask;
    char line[128];
    unsigned mask = kFallbackUmask;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    std::fclose(status);
    return mode_t(mask & 0777);
}

// The output file, written through a stream in the input's line end.
struct ProfileOutput {
    GHANDLE stream;
    int32_t lineFormat;
    bool owedLineEnd;  // the last line copied had no line end, and a line follows it
    bool failed;
};

void putBytes(ProfileOutput *out, const char *bytes, size_t length) {
    if (out->failed || length == 0) return;
    if (length > INT32_MAX || qorWrite(out->stream, bytes, uint32_t(length)) != int32_t(length)) out->failed = true;
}

void putLineEnd(ProfileOutput *out) {
    switch (out->lineFormat) {
    case QOR_LINE_CRLF: putBytes(out, "\r\n", 2); break;
    case QOR_LINE_CR: putBytes(out, "\r", 1); break;
    default: putBytes(out, "\n", 1); break;
    }
}

void startLine(ProfileOutput *out) {
    if (out->owedLineEnd) putLineEnd(out);
    out->owedLineEnd = false;
}

// A line copied as it came; without its line end when it had none.
void putLine(ProfileOutput *out, const ProfileText &line, bool ended) {
    startLine(out);
    putBytes(out, line.data, line.length);
    if (ended) putLineEnd(out);
    else out->owedLineEnd = true;
}

// A line made here: its parts in a row, and the line end.
void putMadeLine(ProfileOutput *out, std::initializer_list<const char *> parts) {
    startLine(out);
    for (const char *part : parts) putBytes(out, part, std::strlen(part));
    putLineEnd(out);
}

// The key of a line for writing: its text before the first '=', cut at
// ';', with spaces stripped at both ends.
bool keyPartEquals(const char *line, const char *key) {
    const char *start = line;
    while (*start == ' ') ++start;
    const char *end = start + std::strcspn(start, "=;");
    while (end > start && end[-1] == ' ') --end;
    size_t length = size_t(end - start);
    return length == std::strlen(key) && strnicmp(start, key, uint32_t(length)) == 0;
}

struct Rewrite {
    Change change;
    const char *key;
    const char *value;
    const char *wanted;  // the cleaned section name
    ProfileOutput out;
    ProfileText scratch;  // the cleaned copy of a header line
    ProfileText header;   // deleting a key: the section's header, written before its first kept line
    bool headerEnded;
    bool headerPending;
    bool inSection;
    bool matched;     // some section had the name
    bool keyWritten;  // setting: the key's line is in this section
    bool dropped;     // deleting a key: a line of this section was dropped
    bool changed;
    bool failed;
};

// Only a line that begins with '[' is a header for writing.
bool isWantedHeader(Rewrite *w, const ProfileText &line) {
    if (line.data[0] != '[') return false;
    if (!profileTextAssign(&w->scratch, line.data, line.length)) {
        w->failed = true;
        return false;
    }
    IniCleanLine(w->scratch.data, false, false);
    return stricmp(w->scratch.data, w->wanted) == 0;
}

void endSection(Rewrite *w) {
    if (!w->inSection) return;
    w->inSection = false;
    if (w->change == Change::SetKey && !w->keyWritten) {
        putMadeLine(&w->out, {w->key, "=", w->value});
        w->changed = true;
    }
    // A section that lost every line loses its header; one that lost
    // nothing keeps it.
    if (w->headerPending && !w->dropped) putLine(&w->out, w->header, w->headerEnded);
    w->headerPending = false;
}

void startSection(Rewrite *w, const ProfileText &line, bool ended) {
    w->inSection = true;
    w->matched = true;
    w->keyWritten = false;
    w->dropped = false;
    switch (w->change) {
    case Change::DeleteSection: w->changed = true; break;
    case Change::SetKey: putLine(&w->out, line, ended); break;
    case Change::DeleteKey:
        if (profileTextAssign(&w->header, line.data, line.length)) {
            w->headerEnded = ended;
            w->headerPending = true;
        } else {
            w->failed = true;
        }
        break;
    }
}

void sectionLine(Rewrite *w, const ProfileText &line, bool ended) {
    if (w->change == Change::DeleteSection) {
        w->changed = true;
        return;
    }
    if (keyPartEquals(line.data, w->key)) {
        w->changed = true;
        if (w->change == Change::DeleteKey) {
            w->dropped = true;
        } else {
            putMadeLine(&w->out, {w->key, "=", w->value});
            w->keyWritten = true;
        }
        return;
    }
    if (w->headerPending) {
        putLine(&w->out, w->header, w->headerEnded);
        w->headerPending = false;
    }
    putLine(&w->out, line, ended);
}

// Copies the input (0 for a missing file) to the output with the change.
void rewrite(Rewrite *w, GHANDLE input) {
    ProfileReader reader{};
    reader.stream = input;
    int32_t got = 0;
    while (input != 0 && !w->failed && (got = profileReadLine(&reader)) > 0) {
        const ProfileText &line = reader.line;
        if (w->inSection) {
            // The line that ends a section may open another of the same name.
            if (line.data[0] == '[') endSection(w);
            else {
                sectionLine(w, line, reader.lineEnded);
                continue;
            }
        }
        if (isWantedHeader(w, line)) startSection(w, line, reader.lineEnded);
        else if (!w->failed) putLine(&w->out, line, reader.lineEnded);
    }
    if (got < 0) w->failed = true;
    endSection(w);
    if (!w->matched && w->change == Change::SetKey) {
        putMadeLine(&w->out, {""});
        putMadeLine(&w->out, {"[", w->wanted, "]"});
        putMadeLine(&w->out, {w->key, "=", w->value});
        w->changed = true;
    }
    profileTextFree(&reader.line);
    if (w->out.failed) w->failed = true;
}

// The temporary file's name pattern: in the directory of the path.
bool tempPattern(ProfileText *pattern, const ProfileText &path) {
    const char *slash = std::strrchr(path.data, '/');
    bool made = slash == nullptr ? profileTextAssign(pattern, ".", 1)
                                 : profileTextAssign(pattern, path.data, uint32_t(slash - path.data));
    return made && profileTextAppend(pattern, kTempSuffix, sizeof kTempSuffix - 1);
}

// Writes the rewritten profile into a new temporary file and puts it in the
// profile's place.  Nothing changes when the rewrite fails or changes
// nothing.
void replaceProfile(Rewrite *w, GHANDLE input, const ProfileText &path) {
    ProfileText temp{};
    if (!tempPattern(&temp, path)) return;
    int fd = mkstemp(temp.data);
    if (fd < 0) {
        profileTextFree(&temp);
        return;
    }
    struct stat original;
    mode_t mode = input != 0 && stat(path.data, &original) == 0 ? original.st_mode & 07777 : 0666 & ~currentUmask();
    bool ok = fchmod(fd, mode) == 0;
    FILE *file = ok ? fdopen(fd, "w+") : nullptr;
    if (file == nullptr) {
        close(fd);
        ok = false;
    }
    if (ok) {
        // The stream writes through the open file, so that the name made
        // exclusively is never opened again.
        QorIODesc desc{};
        desc.file = file;
        w->out.stream = qorOpen(nullptr, &desc, QOR_MODE_CALLER);
        if (w->out.stream == 0) ok = false;
        else {
            int32_t format = input != 0 ? qorGetLineFormat(input) : -1;
            w->out.lineFormat = format < 0 ? QOR_LINE_LF : format;
            rewrite(w, input);
            if (qorClose(w->out.stream) != 0) ok = false;
            ok = ok && !w->failed;
        }
        if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) ok = false;
        if (std::fclose(file) != 0) ok = false;
    }
    if (!(ok && w->changed && std::rename(temp.data, path.data) == 0)) unlink(temp.data);
    profileTextFree(&temp);
}

}  // namespace

extern "C" {

int32_t WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file) {
    if (section == nullptr || file == nullptr || file[0] == '\0') return 0;
    Change change = key == nullptr ? Change::DeleteSection : value == nullptr ? Change::DeleteKey : Change::SetKey;
    // A line break in a key or value would add lines of the caller's making.
    if (change == Change::SetKey && (holdsLineBreak(key) || holdsLineBreak(value))) return 0;

    ProfileText path{};
    GHANDLE input = profileOpen(file, QOR_MODE_READ, &path);
    // Something there that does not open (unreadable, say) is not replaced
    // by a file of the new section alone.
    struct stat there;
    bool proceed = input != 0 || (profileTextAssign(&path, file, uint32_t(std::strlen(file))) &&
                                  lstat(path.data, &there) != 0);
    Rewrite w{};
    w.change = change;
    w.key = key;
    w.value = value;
    if (proceed && profileCleanSection(&w.scratch, section)) {
        ProfileText wanted = w.scratch;
        w.scratch = ProfileText{};
        w.wanted = wanted.data;
        replaceProfile(&w, input, path);
        profileTextFree(&wanted);
    }
    profileTextFree(&w.scratch);
    profileTextFree(&w.header);
    INIclose(input);
    profileTextFree(&path);
    return 0;
}

int32_t WriteProfileString(const char *section, const char *key, const char *value) {
    return WritePrivateProfileString(section, key, value, QOR_PROFILE_NAME);
}

}  // extern "C"
