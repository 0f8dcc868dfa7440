// The boundary records in their 32-bit layout: compiled with -m32, every
// offset and size hosts and drivers of 4-byte addresses rely on.

#include <cstddef>

#include "twem/twem.h"

// Compilation alone performs these checks: a field that moves or a record that changes size stops
// the build, and there is nothing to run. The pointer-size check comes first because the numbers
// below hold for 4-byte addresses. Offsets pin the start of a field and the sizeof checks pin the
// tail, including padding, which decides the step between array elements. A change to a record in
// the header therefore has to keep these numbers or break existing callers.
static_assert(sizeof(void *) == 4, "compile this check with -m32");

// The two fields at 4 and 6 share one 4-byte slot, which leaves the table at 8 and the total at
// 12.
static_assert(offsetof(FltPointers, library) == 0);
static_assert(offsetof(FltPointers, count) == 4);
static_assert(offsetof(FltPointers, reserved) == 6);
static_assert(offsetof(FltPointers, table) == 8);
static_assert(sizeof(FltPointers) == 12);

// An array of these steps by 12 bytes: 4 for the name, 2 and 2 for id and zero, 4 for the address.
static_assert(offsetof(FltEntry, name) == 0);
static_assert(offsetof(FltEntry, id) == 4);
static_assert(offsetof(FltEntry, zero) == 6);
static_assert(offsetof(FltEntry, address) == 8);
static_assert(sizeof(FltEntry) == 12);

static_assert(offsetof(CgiDriverDesc, kind) == 0);
static_assert(offsetof(CgiDriverDesc, statusContext) == 4);
static_assert(offsetof(CgiDriverDesc, statusCallback) == 8);
// Between entry0 and entry2 lie 44 bytes, so adding or removing an entry there moves entry2 away
// from 56.
static_assert(offsetof(CgiDriverDesc, entry0) == 12);
static_assert(offsetof(CgiDriverDesc, entry2) == 56);

// Seventeen fields of four bytes each give 68. The paths are not in numeric order: path3 and
// pathScratch come before path2.
static_assert(offsetof(CgiOpenInfo, zero0) == 0);
static_assert(offsetof(CgiOpenInfo, zero1) == 4);
static_assert(offsetof(CgiOpenInfo, handle) == 8);
static_assert(offsetof(CgiOpenInfo, arg1) == 12);
static_assert(offsetof(CgiOpenInfo, arg2) == 16);
static_assert(offsetof(CgiOpenInfo, path1) == 20);
static_assert(offsetof(CgiOpenInfo, path3) == 24);
static_assert(offsetof(CgiOpenInfo, pathScratch) == 28);
static_assert(offsetof(CgiOpenInfo, path2) == 32);
static_assert(offsetof(CgiOpenInfo, capacity) == 36);
static_assert(offsetof(CgiOpenInfo, zero2) == 40);
static_assert(offsetof(CgiOpenInfo, initialCapacity) == 44);
static_assert(offsetof(CgiOpenInfo, zero3) == 48);
static_assert(offsetof(CgiOpenInfo, instance) == 52);
static_assert(offsetof(CgiOpenInfo, driver) == 56);
static_assert(offsetof(CgiOpenInfo, support) == 60);
static_assert(offsetof(CgiOpenInfo, hatchFlags) == 64);
static_assert(sizeof(CgiOpenInfo) == 68);

static_assert(offsetof(CgiElementBuffer, code) == 0);
static_assert(offsetof(CgiElementBuffer, length) == 4);
static_assert(offsetof(CgiElementBuffer, instance) == 8);
static_assert(offsetof(CgiElementBuffer, reserved) == 12);
// The size is compared with the shared constant, so the record and code that steps over the header
// by that constant cannot drift apart.
static_assert(sizeof(CgiElementBuffer) == CGI_ELEMENT_HEADER_SIZE);
static_assert(sizeof(CgiPoint20) == 24);

// 480 bytes are 120 words of four bytes, which makes 119 the last index.
static_assert(sizeof(CgiSupportBlock) == 480);
static_assert(sizeof(CgiFuncTable) == 1388);

// Six 4-byte slots; file and the other addresses would widen in a 64-bit build and shift what
// follows them.
static_assert(offsetof(QorIODesc, data) == 0);
static_assert(offsetof(QorIODesc, length) == 4);
static_assert(offsetof(QorIODesc, growth) == 8);
static_assert(offsetof(QorIODesc, file) == 12);
static_assert(offsetof(QorIODesc, function) == 16);
static_assert(offsetof(QorIODesc, context) == 20);
static_assert(sizeof(QorIODesc) == 24);

static_assert(offsetof(CgiCharSetEntry, type) == 0);
static_assert(offsetof(CgiCharSetEntry, name) == 4);
static_assert(sizeof(CgiCharSetEntry) == 8);

static_assert(offsetof(CgiDefCharSet, type) == 0);
// The reserved field takes up bytes 2 and 3, so that name starts on a 4-byte boundary.
static_assert(offsetof(CgiDefCharSet, reserved) == 2);
static_assert(offsetof(CgiDefCharSet, name) == 4);
static_assert(sizeof(CgiDefCharSet) == 8);

static_assert(offsetof(CgiHatchStyleRecord, spaceUnits) == 0);
static_assert(offsetof(CgiHatchStyleRecord, widthUnits) == 4);
static_assert(offsetof(CgiHatchStyleRecord, lineType) == 8);
static_assert(offsetof(CgiHatchStyleRecord, colour) == 12);
// Colour starts at 12, and the remaining 36 bytes are covered by this total alone.
static_assert(sizeof(CgiHatchStyleRecord) == 48);

static_assert(sizeof(CgiPolyBezierRecord20) == 4);
static_assert(sizeof(CgiPolyBezierRecord1x) == 2);
static_assert(offsetof(CgiSharpPolyBezierRecord20, sharpness) == 8);
static_assert(sizeof(CgiSharpPolyBezierRecord20) == 16);
// The narrow form keeps sharpness at 8 like the wide one. The usual 32-bit Linux rules align even
// 8-byte types to four within a struct, so alignment alone cannot be relied on to produce this
// offset.
static_assert(offsetof(CgiSharpPolyBezierRecord1x, sharpness) == 8);
static_assert(sizeof(CgiSharpPolyBezierRecord1x) == 16);
// The second radius starts halfway: 8 of 16 bytes in the wide form, 2 of 4 in the narrow one.
static_assert(offsetof(CgiRoundRectRecord20, radiusY) == 8);
static_assert(sizeof(CgiRoundRectRecord20) == 16);
static_assert(offsetof(CgiRoundRectRecord1x, radiusY) == 2);
static_assert(sizeof(CgiRoundRectRecord1x) == 4);
static_assert(offsetof(CgiBeginCellArrayRecord20, mode3) == 24);
static_assert(sizeof(CgiBeginCellArrayRecord20) == 28);
// Half the wide form's 24 and 28. A size of 14 also shows that no member needs 4-byte alignment,
// which would round it up to 16.
static_assert(offsetof(CgiBeginCellArrayRecord1x, mode3) == 12);
static_assert(sizeof(CgiBeginCellArrayRecord1x) == 14);
// The text takes 144 bytes here (148 - 4) and in the link record (152 - 8).
static_assert(offsetof(CgiHyperLinkText, text) == 4);
static_assert(sizeof(CgiHyperLinkText) == 148);
static_assert(offsetof(CgiHyperLinkLink, text) == 8);
static_assert(sizeof(CgiHyperLinkLink) == 152);
static_assert(offsetof(CgiHyperLinkGeometry, colour) == 32);
static_assert(offsetof(CgiHyperLinkGeometry, extent) == 48);
static_assert(offsetof(CgiHyperLinkGeometry, size) == 64);
static_assert(offsetof(CgiHyperLinkGeometry, index) == 72);
static_assert(offsetof(CgiHyperLinkGeometry, mode) == 76);
static_assert(offsetof(CgiHyperLinkAnchor, second) == 16);
static_assert(offsetof(CgiHyperLinkAnchor, mode) == 32);
// Three texts of 144 bytes are separated by 8-byte gaps for value and targetId: 4 + 144 + 8 + 144
// + 8 + 144 = 452.
static_assert(offsetof(CgiHyperLinkTarget, text1) == 4);
static_assert(offsetof(CgiHyperLinkTarget, value) == 148);
static_assert(offsetof(CgiHyperLinkTarget, text2) == 156);
static_assert(offsetof(CgiHyperLinkTarget, targetId) == 300);
static_assert(offsetof(CgiHyperLinkTarget, text3) == 308);
static_assert(sizeof(CgiHyperLinkTarget) == 452);

static_assert(offsetof(CgiErrorEntry, error) == 0);
static_assert(offsetof(CgiErrorEntry, elementCode) == 2);
static_assert(sizeof(CgiErrorEntry) == 4);

static_assert(offsetof(QorResource, type) == 0);
static_assert(offsetof(QorResource, id) == 4);
static_assert(offsetof(QorResource, length) == 8);
static_assert(offsetof(QorResource, reserved) == 12);
static_assert(sizeof(QorResource) == 16);
static_assert(sizeof(QorResListEntry) == 8);
static_assert(offsetof(QorStringNode, size) == 0);
static_assert(offsetof(QorStringNode, id) == 4);
static_assert(offsetof(QorStringNode, next) == 8);
static_assert(sizeof(QorStringNode) == 12);

static_assert(offsetof(InsObjDesc, kind) == 0);
static_assert(offsetof(InsObjDesc, filterId) == 2);
static_assert(offsetof(InsObjDesc, parent) == 4);
// The name and the object's length start at the same byte because u is a union, so storing one
// overwrites the other.
static_assert(offsetof(InsObjDesc, u.name) == 8);
static_assert(offsetof(InsObjDesc, u.object.length) == 8);
static_assert(offsetof(InsObjDesc, u.object.offset) == 12);
// The record form has 140 bytes from u.name to its end, where the descriptor above keeps its union
// at the same offset 8.
static_assert(sizeof(InsObjRecord) == 148);
static_assert(offsetof(InsObjRecord, word) == 4);
static_assert(offsetof(InsObjRecord, u.name) == 8);
static_assert(offsetof(InsObjImportBlock, zero0) == 0);
static_assert(offsetof(InsObjImportBlock, setup) == 4);
static_assert(offsetof(InsObjImportBlock, instance) == 8);
static_assert(offsetof(InsObjImportBlock, text1) == 12);
static_assert(offsetof(InsObjImportBlock, text2) == 16);
static_assert(offsetof(InsObjImportBlock, text3) == 20);
static_assert(offsetof(InsObjImportBlock, driver) == 24);
static_assert(offsetof(InsObjImportBlock, window) == 28);
static_assert(offsetof(InsObjImportBlock, zero1) == 32);
// Nine slots of four bytes, with no padding between them.
static_assert(sizeof(InsObjImportBlock) == 36);
static_assert(sizeof(CgiDriverDesc) == 60);
