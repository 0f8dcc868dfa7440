// The rectangular mesh and the elliptic cone of an emulated 3D object,
// drawn at END 3D OBJECT from what the 3D primitive handlers collected.

#include "twem/objects3d.h"

#include <cstdint>
#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/records_3d_internal.h"
#include "twem/control.h"
#include "twem/ellipses3d.h"
#include "twem/embuff.h"
#include "twem/primitives.h"
#include "twem/projection.h"
#include "twem/views.h"

namespace {

// An open cone keeps its ELLIPSE 3D records whole.
static_assert(kEmEllipse3DBytes == 112, "cone ellipse record");

// Mode of one indexed mesh face: one outline, closed, edges by runs, wide lines tested.
constexpr uint32_t kMeshFace = EM_POLY_ONE_OUTLINE | EM_POLY_WIDE_TEST | EM_POLY_CLOSED | EM_POLY_RUN_EDGES;
static_assert(kMeshFace == 54, "mesh face mode");
// The rulings are flattened at this angle step divided by their count.
constexpr double kFullTurn = 6.28;

// Calls quad(v0, v1, v2, v3) for each quadrilateral of an R x K mesh, in
// drawing order; the vertex numbers start at 1.
template <typename Quad>
void meshQuads(uint32_t R, uint32_t K, bool firstClosed, bool secondClosed, Quad quad) {
    for (uint32_t r = 0; r + 1 < R; ++r)
        for (uint32_t c = 0; c + 1 < K; ++c)
            quad(r * K + c + 1, r * K + c + 2, (r + 1) * K + c + 2, (r + 1) * K + c + 1);
    if (secondClosed)
        for (uint32_t r = 0; r + 1 < R; ++r) quad(r * K + K, r * K + 1, (r + 1) * K + 1, (r + 1) * K + K);
    if (firstClosed)
        for (uint32_t c = 0; c + 1 < K; ++c) quad((R - 1) * K + c + 1, (R - 1) * K + c + 2, c + 2, c + 1);
}

}  // namespace

extern "C" {

void EmulateRectMesh(uint32_t direct) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    const uint32_t R = e->rectMesh.rows;
    const uint32_t K = e->rectMesh.perRow;
    // Fewer than two rows or columns make no cell, and a closure would
    // name vertex 0; the vertex numbers must fit a u32.
    if (R < 2 || K < 2 || uint64_t{R} * K > UINT32_MAX) return;
    EmBuff &indexes = e->pointBuffers[EmIndexBuff];
    if (direct == 0 && uint64_t{R} * K > e->pointBuffers[EmObjectBuff].count) return;
    if (direct != 0 && e->second == nullptr) return;
    meshQuads(R, K, e->rectMesh.firstClosed != 0, e->rectMesh.secondClosed != 0,
              [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
                  const uint32_t quad[4] = {a, b, c, d};
                  if (direct != 0) {
                      C_VertexInd(e->second, 4, quad);
                      C_NewFace(e->second);
                      return;
                  }
                  // A buffer that cannot take the face has pushed error 300;
                  // the face is skipped.
                  if (EmBuffData(&indexes, quad, 4, sizeof(uint32_t), EMBUFF_REPLACE) == 0) return;
                  SendIFaces(kMeshFace);
              });
}

void em_EllipCone(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    const EmBuff &object = e->pointBuffers[EmObjectBuff];
    if (object.data == nullptr || object.used / kEmEllipse3DBytes < 2) return;
    // Copied out: drawing an ellipse reuses the object buffer.
    Vfvpoint3D ellipses[2][3];
    for (int i = 0; i < 2; ++i)
        std::memcpy(ellipses[i],
                    static_cast<const uint8_t *>(object.data) + i * kEmEllipse3DBytes + CGI_ELEMENT_HEADER_SIZE,
                    sizeof ellipses[i]);
    DrawEllipse3D(&ellipses[0][0], &ellipses[0][1], 0);
    DrawEllipse3D(&ellipses[1][0], &ellipses[1][1], 0);

    const uint32_t n = e->rulings.u;
    if (n == 0) return;
    const double step = kFullTurn / n;
    EmBuff &first = e->pointBuffers[EmWorkBuff];
    EmBuff &second = e->pointBuffers[EmIndexBuff];
    EmBuff &face = e->pointBuffers[EmFaceBuff];
    const int32_t count1 = EmulateEllipse3D(&ellipses[0][0], &ellipses[0][1], step, &first);
    const int32_t count2 = EmulateEllipse3D(&ellipses[1][0], &ellipses[1][1], step, &second);
    // Both ellipses are flattened at the same step; a shorter second one
    // (its storage could not grow) ends the rulings where its points end.
    const int32_t rulings = count1 < count2 ? count1 : count2;
    for (int32_t j = 0; j < rulings; ++j) {
        const Vfvpoint3D ends[2] = {static_cast<const Vfvpoint3D *>(first.data)[j],
                                    static_cast<const Vfvpoint3D *>(second.data)[j]};
        if (EmBuffData(&face, ends, 2, sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return;
        DrawPoly3D(&face, EM_POLY_OPEN, 0);
    }
}

}  // extern "C"
