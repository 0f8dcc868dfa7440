// Fuzz target: the appended-resource and string-table readers over an
// arbitrary file.  The input is read three ways, each in a private
// temporary directory:
// - as a file with resources appended: every resource listed must load,
//   with the type and id listed, every string table among them must link
//   inside its data, and removing the resources must leave a file with
//   none, no longer than before;
// - as the data of a string table appended to an empty file: the data
//   loads back unchanged, and a table that links has every node inside it;
// - as the text form of a string table: the compiled table loads back.
// No call may leave a block behind.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "twem/memory.h"
#include "twem/resources.h"

namespace {

std::string directory;
std::string chain;
std::string table;
std::string source;
std::string prefix;
std::string stripped;

void removeDirectory() {
    for (const std::string *file : {&chain, &table, &source, &stripped}) std::remove(file->c_str());
    rmdir(directory.c_str());
}

void writeInput(const std::string &file, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

long sizeOf(const std::string &file) {
    struct stat status;
    return stat(file.c_str(), &status) == 0 ? long(status.st_size) : -1;
}

// Follows a loaded table's links: every node and its text lie inside the
// data length.
void checkTable(const QorStringNode *first, uint32_t length) {
    uint64_t offset = 0;
    for (const QorStringNode *node = first; node != nullptr; node = QOR_STRING_NODE_NEXT(node)) {
        if (node->size <= int32_t(sizeof(QorStringNode)) || node->size % 4 != 0) std::abort();
        if (offset + uint64_t(node->size) > length) std::abort();
        if (std::strlen(QOR_STRING_NODE_TEXT(node)) >= uint32_t(node->size) - sizeof(QorStringNode)) std::abort();
        offset += uint64_t(node->size);
    }
}

void readChain() {
    const long before = sizeOf(chain);
    QorResListEntry *list = qorListResource(chain.c_str(), QOR_RES_ANY, QOR_RES_ANY);
    for (const QorResListEntry *entry = list; entry != nullptr && (entry->type != 0 || entry->id != 0); ++entry) {
        QorResource *resource = qorLoadResource(chain.c_str(), entry->type, entry->id);
        if (resource == nullptr || resource->type != entry->type || resource->id != entry->id) std::abort();
        qorFreeResource(resource);
        if (entry->type == QOR_RES_STRINGTABLE) {
            uint32_t length = 0;
            QorStringNode *nodes = qorLoadStringTable(chain.c_str(), entry->id, &length);
            checkTable(nodes, length);
            qorFreeStringTable(nodes);
        }
    }
    qorFreeResList(list);
    if (qorRemoveResources(chain.c_str()) == 0) {
        if (sizeOf(chain) > before) std::abort();
        if (list != nullptr && sizeOf(chain) == before) std::abort();
        QorResListEntry *left = qorListResource(chain.c_str(), QOR_RES_ANY, QOR_RES_ANY);
        if (left != nullptr) std::abort();
    }
}

void readTable(const uint8_t *data, size_t size) {
    std::remove(table.c_str());
    QorResource *resource = qorCreateResource(QOR_RES_STRINGTABLE, 1);
    if (size > 0) {
        resource = static_cast<QorResource *>(
            qorPtrGlobalReAlloc(resource, uint32_t(sizeof(QorResource) + size), GMEM_LIBRARY));
        resource->length = uint32_t(size);
        std::memcpy(QOR_RESOURCE_DATA(resource), data, size);
    }
    if (qorAddResource(table.c_str(), resource) != 0) std::abort();
    qorFreeResource(resource);

    QorResource *loaded = qorLoadResource(table.c_str(), QOR_RES_STRINGTABLE, 1);
    if (loaded == nullptr || loaded->length != size ||
        (size > 0 && std::memcmp(QOR_RESOURCE_DATA(loaded), data, size) != 0)) {
        std::abort();
    }
    qorFreeResource(loaded);

    uint32_t length = 0;
    QorStringNode *nodes = qorLoadStringTable(table.c_str(), 1, &length);
    if (nodes != nullptr && length != size) std::abort();
    checkTable(nodes, length);
    qorFreeStringTable(nodes);
    qorStripStringTable(table.c_str(), prefix.c_str(), 1, int16_t(size & 1));
}

void compileSource(const uint8_t *data, size_t size) {
    writeInput(source, data, size);
    QorResource *compiled = qorCompileStringTable(source.c_str(), 2);
    if (compiled == nullptr) std::abort();
    const uint32_t compiledLength = compiled->length;
    std::remove(table.c_str());
    if (qorAddResource(table.c_str(), compiled) != 0) std::abort();
    qorFreeResource(compiled);
    uint32_t length = 0;
    QorStringNode *nodes = qorLoadStringTable(table.c_str(), 2, &length);
    if ((nodes != nullptr) != (compiledLength > 0) || length != compiledLength) std::abort();
    checkTable(nodes, length);
    qorFreeStringTable(nodes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/twem_resources_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    chain = directory + "/chain.bin";
    table = directory + "/table.bin";
    source = directory + "/source.txt";
    prefix = directory + "/strip";
    stripped = prefix + ".S_1";  // the text form of table 1
    std::atexit(removeDirectory);
    // The text form's command line is printed on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t live = twemLiveBlocks();
    writeInput(chain, data, size);
    readChain();
    readTable(data, size);
    compileSource(data, size);
    if (twemLiveBlocks() != live) std::abort();
    return 0;
}
