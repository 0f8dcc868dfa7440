// The 3D set-up and the small 3D geometry the emulation shares: the INIT 3D
// handler, a vector at right angles to another, the diameters of a 3D
// circle, the plane frame of a 3D ellipse and its flattening through the 2D
// arc generator, and the 2D extent of a box under a matrix.

#include <cmath>
#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/handler_table_internal.h"
#include "emulator/curves/curves_internal.h"
#include "twem/delimiters.h"
#include "twem/ellipses3d.h"
#include "twem/emulator.h"
#include "twem/helpers.h"
#include "twem/projection.h"
#include "twem/vecmath.h"

namespace {

// The full turn of the step count, stored truncated and used so.
constexpr double kTurn = 6.283;
// Within this on every axis a diameter end is the centre.
constexpr double kCoincident = 1e-05;

// The rows of CreatePv, tried in order: the row holds when |v[big]| >=
// |v[mid]| >= |v[small]|; out[i] = sign[i] * v[from[i]], from -1 giving 0.0.
struct PerpendicularRow {
    int big, mid, small;
    int from[3];
    double sign[3];
};
constexpr PerpendicularRow kPerpendicularRows[] = {
    {0, 1, 2, {1, 0, -1}, {1.0, -1.0, 0.0}},
    {0, 2, 1, {2, -1, 0}, {1.0, 0.0, -1.0}},
    {1, 0, 2, {1, 0, -1}, {-1.0, 1.0, 0.0}},
    {1, 2, 0, {-1, 2, 1}, {0.0, 1.0, -1.0}},
    {2, 0, 1, {2, -1, 0}, {-1.0, 0.0, 1.0}},
    {2, 1, 0, {-1, 2, 1}, {0.0, -1.0, 1.0}},
};

double length(const double *v) { return std::sqrt(DotProduct(v, v)); }

// A usable direction: a length that is neither 0 nor beyond the doubles.
bool usable(double l) { return l > 0.0 && std::isfinite(l); }

void identity(double *m) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// A matrix row (d, -d . c) for a unit direction d.
void frameRow(double *row, const double *d, const double *c) {
    row[0] = d[0];
    row[1] = d[1];
    row[2] = d[2];
    row[3] = -DotProduct(d, c);
}

Vfvpoint flat(const Vfvpoint3D &p) {
    Vfvpoint out{};
    out.x = p.x;
    out.y = p.y;
    return out;
}

// The centre, k times; the count bounded by the arc buffer's records, the
// most a flattening gives, so that a tiny or odd step cannot ask for more.
int32_t centreCopies(EmulData *e, const Vfvpoint3D &centre, double step, EmBuff *buffer) {
    int64_t k = step != 0.0 ? roundd(kTurn / step) : 1;
    const int64_t most = e->work[EMUL_ARC_BUFFER].capacity / sizeof(Vfvpoint);
    if (k > most) k = most;
    if (k < 1) k = 1;
    if (EmBuffData(buffer, nullptr, static_cast<uint32_t>(k), sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return 0;
    auto *out = static_cast<Vfvpoint3D *>(buffer->data);
    for (int64_t i = 0; i < k; ++i) {
        out[i] = Vfvpoint3D{};
        out[i].x = centre.x;
        out[i].y = centre.y;
        out[i].z = centre.z;
        out[i].flag = EM_EDGE_VISIBLE;
    }
    return static_cast<int32_t>(k);
}

bool sameAs(const Vfvpoint3D &a, const Vfvpoint3D &b) {
    return feqf(a.x, b.x, kCoincident) != 0 && feqf(a.y, b.y, kCoincident) != 0 && feqf(a.z, b.z, kCoincident) != 0;
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_init3d(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return element;
    e->flags3D.content3D = 1;
    if (e->second != nullptr) C_Init3D(e->second);
    return element;
}

void CreatePv(const double *v, double *out) {
    if (v == nullptr || out == nullptr) return;
    const double a[3] = {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])};
    const double in[3] = {v[0], v[1], v[2]};
    for (const PerpendicularRow &row : kPerpendicularRows) {
        if (!(a[row.big] >= a[row.mid] && a[row.mid] >= a[row.small])) continue;
        for (int i = 0; i < 3; ++i) out[i] = row.from[i] < 0 ? 0.0 : row.sign[i] * in[row.from[i]];
        return;
    }
    // Only a vector with a non-number in it passes every row.
    out[0] = out[1] = out[2] = 0.0;
}

void GetCircleCdps3D(const Vfvpoint3D *centre, const double *normal, double radius, Vfvpoint3D *out) {
    if (centre == nullptr || normal == nullptr || out == nullptr) return;
    double u[3], v[3];
    CreatePv(normal, u);
    CrossProduct(normal, u, v);
    const double lu = length(u), lv = length(v);
    const double c[3] = {centre->x, centre->y, centre->z};
    if (!usable(lu) || !usable(lv) || !std::isfinite(radius)) {
        // No plane (a zero normal): both ends on the centre.
        for (int k = 0; k < 2; ++k) {
            out[k].x = c[0];
            out[k].y = c[1];
            out[k].z = c[2];
        }
        return;
    }
    const double *axes[2] = {u, v};
    const double lengths[2] = {lu, lv};
    for (int k = 0; k < 2; ++k) {
        const double s = radius / lengths[k];
        out[k].x = c[0] + s * axes[k][0];
        out[k].y = c[1] + s * axes[k][1];
        out[k].z = c[2] + s * axes[k][2];
    }
}

int32_t GetEllipse2DMatrix(const Vfvpoint3D *cdps, const Vfvpoint3D *centre, double *matrix) {
    if (matrix == nullptr) return 0;
    identity(matrix);
    if (cdps == nullptr || centre == nullptr) return 0;
    const double c[3] = {centre->x, centre->y, centre->z};
    double a[3] = {cdps[0].x - c[0], cdps[0].y - c[1], cdps[0].z - c[2]};
    const double b[3] = {cdps[1].x - c[0], cdps[1].y - c[1], cdps[1].z - c[2]};
    double z[3], y[3];
    CrossProduct(a, b, z);
    const double lz = length(z), la = length(a);
    // Parallel or zero half-diameters span no plane.
    if (!usable(lz) || !usable(la)) return 0;
    VectorScale(1.0 / lz, z, z);
    VectorScale(1.0 / la, a, a);
    CrossProduct(a, z, y);
    const double ly = length(y);
    if (!usable(ly)) return 0;
    VectorScale(1.0 / ly, y, y);
    frameRow(matrix, a, c);
    frameRow(matrix + 4, y, c);
    frameRow(matrix + 8, z, c);
    return 1;
}

int32_t EmulateEllipse3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, double step, EmBuff *buffer) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr || buffer == nullptr) return 0;
    double m[16];
    // A centre on a diameter end, or diameters that span no plane: the
    // ellipse has shrunk to its centre.
    if (sameAs(*centre, cdps[0]) || sameAs(*centre, cdps[1]) || GetEllipse2DMatrix(cdps, centre, m) == 0)
        return centreCopies(e, *centre, step, buffer);

    Vfvpoint3D plane[3] = {*centre, cdps[0], cdps[1]};
    ApplyMatrix4x4(3, plane, m);
    const Vfvpoint c2 = flat(plane[0]);
    const Vfvpoint d2[2] = {flat(plane[1]), flat(plane[2])};
    Vfvpoint vectors[2] = {};
    vectors[0].y = vectors[1].y = 100.0;
    const int32_t count = em_eapts(&c2, d2, vectors, 1, step);
    if (count <= 0) {
        ResetBuff(buffer);
        return 0;
    }
    if (EmBuffData(buffer, nullptr, static_cast<uint32_t>(count), sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return 0;
    auto *points = static_cast<Vfvpoint3D *>(buffer->data);
    Vfvpoint2_3(reinterpret_cast<const Vfvpoint *>(e->work[EMUL_ARC_BUFFER].data), points, count);
    // The frame is a rotation and a move, never singular: the inversion
    // fails only when its working storage cannot be had, and then the
    // points, still in plane coordinates, are not drawn.
    if (GaussJordan(m, 4, nullptr, 0) != 0) {
        ResetBuff(buffer);
        reportNoMemory(e, 0);
        return 0;
    }
    ApplyMatrix4x4(static_cast<uint32_t>(count), points, m);
    return count;
}

void Make2DExtent(const void *box, Vfvpoint *extent, const double *matrix) {
    if (box == nullptr || extent == nullptr || matrix == nullptr) return;
    // The caller's box is read, never written: the enlarged box is a copy.
    const auto *b = static_cast<const double *>(box);
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        const double d = 0.01 * std::fabs(b[i] - b[4 + i]);
        lo[i] = b[i] - d;
        hi[i] = b[4 + i] + d;
    }
    Vfvpoint3D corners[8];
    for (int k = 0; k < 8; ++k) {
        corners[k] = Vfvpoint3D{};
        corners[k].x = (k & 1) ? hi[0] : lo[0];
        corners[k].y = (k & 2) ? hi[1] : lo[1];
        corners[k].z = (k & 4) ? hi[2] : lo[2];
    }
    ApplyMatrix4x4(8, corners, matrix);
    double minX = corners[0].x, minY = corners[0].y, maxX = corners[0].x, maxY = corners[0].y;
    for (const Vfvpoint3D &p : corners) {
        minX = std::fmin(minX, p.x);
        minY = std::fmin(minY, p.y);
        maxX = std::fmax(maxX, p.x);
        maxY = std::fmax(maxY, p.y);
    }
    extent[0].x = minX;
    extent[0].y = minY;
    extent[1].x = maxX;
    extent[1].y = maxY;
}

}  // extern "C"
