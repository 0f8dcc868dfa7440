// The operand layouts of the 3D records that both their handlers and the
// extent pass of a buffered picture read: offsets from the record's start
// (the 16-byte header included) and the bytes a record needs.  Points are
// Vfvpoint3D records of 32 bytes, vectors three doubles.
#ifndef TWEM_SRC_EMULATOR_CORE_RECORDS_3D_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_RECORDS_3D_INTERNAL_H

#include <cstdint>

#include "twem/element.h"
#include "twem/embuff.h"

constexpr uint32_t kEm3DOperandsAt = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kEm3DPointBytes = sizeof(Vfvpoint3D);

// ELLIPSE 3D and CIRCULAR ARC 3 POINT 3D: three points (the centre and two
// conjugate diameter ends, or start, middle and end).
constexpr uint32_t kEmEllipse3DBytes = kEm3DOperandsAt + 3 * kEm3DPointBytes;
// CIRCLE 3D: the centre, the f64 radius, the normal vector.
constexpr uint32_t kEmCircle3DRadiusAt = kEm3DOperandsAt + kEm3DPointBytes;
constexpr uint32_t kEmCircle3DNormalAt = kEmCircle3DRadiusAt + sizeof(double);
constexpr uint32_t kEmCircle3DBytes = kEmCircle3DNormalAt + 3 * sizeof(double);
// ELLIPTICAL ARC 3D: the ellipse's three points, then the start and end
// vectors.
constexpr uint32_t kEmEllipArc3DVectorsAt = kEmEllipse3DBytes;
constexpr uint32_t kEmEllipArc3DBytes = kEmEllipArc3DVectorsAt + 6 * sizeof(double);
// NURB 3D: i32 order, i32 n, then the n control points.
constexpr uint32_t kEmNurbs3DCountAt = kEm3DOperandsAt + sizeof(int32_t);
constexpr uint32_t kEmNurbs3DPointsAt = kEmNurbs3DCountAt + sizeof(int32_t);
// OBJECT ATTRIBUTES: u16 kind, 2 bytes, u32 n, then n EmAttrRun records;
// kind 3 is the one that carries runs.
constexpr uint32_t kEmObjectAttrCountAt = kEm3DOperandsAt + sizeof(uint32_t);
constexpr uint32_t kEmObjectAttrRunsAt = kEmObjectAttrCountAt + sizeof(uint32_t);
constexpr uint16_t kEmObjectAttrKindRuns = 3;
// COPY SEGMENT 3D: u32 segment, 4 bytes, the 4x4 matrix row-major.
constexpr uint32_t kEmCopy3DMatrixAt = kEm3DOperandsAt + 2 * sizeof(uint32_t);
constexpr uint32_t kEmCopy3DBytes = kEmCopy3DMatrixAt + 16 * sizeof(double);

#endif
