/* The emulated 3D objects that are drawn from their collected points at
 * END 3D OBJECT: the rectangular mesh, expanded into quadrilateral faces,
 * and the elliptic cone, drawn as its two ellipses and the ruling lines
 * between them.  Both read the emulator block; without one they do
 * nothing. */
#ifndef TWEM_OBJECTS3D_H
#define TWEM_OBJECTS3D_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Expands the open rectangular mesh (rows R and points per row K of the
 * mesh attributes, its vertexes numbered from 1 row by row) into
 * quadrilaterals: every cell, then with the second closure flag one per row
 * from its last vertex back to its first, then with the first closure flag
 * one per column from the last row back to the first.  direct nonzero: each
 * goes to the driver as VERTEX INDEX of 4 and NEW FACE; otherwise each is
 * drawn from the collected points as one indexed face.  A mesh with fewer
 * than 2 rows or 2 points per row, or (drawn from the collected points)
 * more vertexes than were collected, draws nothing. */
TWEM_API void EmulateRectMesh(uint32_t direct);
/* Draws the open elliptic cone from the two ELLIPSE 3D records collected
 * for it: both ellipses, and with a u ruling count n above 0 the lines
 * joining corresponding points of the two ellipses flattened at a step of
 * 6.28 / n.  Fewer than two records draw nothing. */
TWEM_API void em_EllipCone(void);

TWEM_END_DECLS

#endif
