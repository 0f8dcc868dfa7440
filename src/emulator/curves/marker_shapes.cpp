// The marker shape table: how each marker type from -41 to 5 is drawn, as
// point lists in a square of 256 units centred on (128, 128).  Types 1 to 5
// are the standard dot, plus, asterisk, circle and cross; the negative
// types are the library's own (squares, triangles, stars, letters in
// circles and more).  Each list's count is stated beside it and checked.

#include "emulator/curves/markers_internal.h"

#include <iterator>

#include "twem/catalogue.h"

namespace {

// The point lists, numbered as the shapes below name them.
constexpr EmMarkerShapePoint kL1[] = {{28, 103, 1}, {28, 153, 1}, {228, 153, 1}, {228, 103, 1}, {28, 103, 3}};
// The helpers below take a list's count from its array size, so this check guards the data itself:
// a point lost or added in an edit stops the build instead of quietly changing the shape.
static_assert(std::size(kL1) == 5);
// The third value is the edge flag: 1 marks a visible edge, and 3 on a last point that repeats the
// first closes the outline. y grows upward, which decides what counts as the top of a shape.
constexpr EmMarkerShapePoint kL2[] = {{178, 78, 1}, {78, 78, 1}, {78, 178, 1}, {178, 178, 1}, {178, 78, 3}};
static_assert(std::size(kL2) == 5);
// The order of the corners makes the hourglass: both sloping sides pass through (128, 128). Going
// round the corners in turn would give the plain square of kL9.
constexpr EmMarkerShapePoint kL3[] = {{228, 28, 1}, {28, 28, 1}, {228, 228, 1}, {28, 228, 1}, {228, 28, 3}};
static_assert(std::size(kL3) == 5);
// This is kL7 mirrored about y = 128: 70 becomes 186 and 242 becomes 14. Change the two together
// to keep the up and down triangles a pair.
constexpr EmMarkerShapePoint kL4[] = {{28, 186, 1}, {228, 186, 1}, {128, 14, 1}, {28, 186, 3}};
static_assert(std::size(kL4) == 4);
// Four separate strokes, read as point pairs. The diagonal ends lie 71 from the centre in x and y
// (100 * cos 45 degrees is 70.7), so the rays are as long as the upright and level ones.
constexpr EmMarkerShapePoint kL5[] = {{128, 228, 1}, {128, 28, 1}, {57, 57, 1}, {199, 199, 1}, {228, 128, 1},
    {28, 128, 1}, {57, 199, 1}, {199, 57, 1}};
static_assert(std::size(kL5) == 8);
// Ten corners, tips and notches in turn, and the first point again. The repeat is needed where the
// list is drawn as a line, which would otherwise lack its last edge; the same list also serves the
// filled star.
constexpr EmMarkerShapePoint kL6[] = {{128, 228, 1}, {152, 153, 1}, {232, 153, 1}, {168, 105, 1}, {193, 28, 1},
    {128, 75, 1}, {64, 28, 1}, {89, 105, 1}, {24, 153, 1}, {104, 153, 1}, {128, 228, 1}};
static_assert(std::size(kL6) == 11);
// The three corners average to about (128, 127), so the triangle sits on the marker position by
// its centroid, not by the middle of its height.
constexpr EmMarkerShapePoint kL7[] = {{228, 70, 1}, {28, 70, 1}, {128, 242, 1}, {228, 70, 3}};
static_assert(std::size(kL7) == 4);
constexpr EmMarkerShapePoint kL8[] = {{128, 228, 1}, {200, 128, 1}, {127, 28, 1}, {56, 128, 1}, {128, 228, 3}};
static_assert(std::size(kL8) == 5);
constexpr EmMarkerShapePoint kL9[] = {{228, 28, 1}, {28, 28, 1}, {28, 228, 1}, {228, 228, 1}, {228, 28, 3}};
static_assert(std::size(kL9) == 5);
// Twelve corners and the first again. The four inner corners, such as (149, 128) and (128, 107),
// lie 21 from the centre and set how thick the arms are.
constexpr EmMarkerShapePoint kL10[] = {{207, 228, 1}, {228, 207, 1}, {149, 128, 1}, {228, 49, 1}, {207, 28, 1},
    {128, 107, 1}, {49, 28, 1}, {28, 49, 1}, {107, 128, 1}, {28, 207, 1}, {49, 228, 1}, {128, 149, 1},
    {207, 228, 1}};
static_assert(std::size(kL10) == 13);
// A circle of radius 100 in 36 steps of 10 degrees, counter-clockwise from the right, with the
// start repeated as point 37. At 30 degrees, 128 + 86.6 and 128 + 50 give the stored (215, 178).
constexpr EmMarkerShapePoint kL11[] = {{228, 128, 1}, {227, 145, 1}, {222, 162, 1}, {215, 178, 1},
    {205, 192, 1}, {192, 205, 1}, {178, 215, 1}, {162, 222, 1}, {145, 227, 1}, {128, 228, 1}, {111, 227, 1},
    {94, 222, 1}, {78, 215, 1}, {64, 205, 1}, {51, 192, 1}, {41, 178, 1}, {34, 162, 1}, {29, 145, 1},
    {28, 128, 1}, {29, 111, 1}, {34, 94, 1}, {41, 78, 1}, {51, 64, 1}, {64, 51, 1}, {78, 41, 1}, {94, 34, 1},
    {111, 29, 1}, {128, 28, 1}, {145, 29, 1}, {162, 34, 1}, {178, 41, 1}, {192, 51, 1}, {205, 64, 1},
    {215, 78, 1}, {222, 94, 1}, {227, 111, 1}, {228, 128, 3}};
static_assert(std::size(kL11) == 37);
// The same 10 degree steps at radius 76: at 30 degrees, 128 + 65.8 and 128 + 38 give (194, 166).
// The last point needs its flag 3 because the list also ends a polygon set.
constexpr EmMarkerShapePoint kL12[] = {{204, 128, 1}, {203, 141, 1}, {199, 154, 1}, {194, 166, 1},
    {186, 177, 1}, {177, 186, 1}, {166, 194, 1}, {154, 199, 1}, {141, 203, 1}, {128, 204, 1}, {115, 203, 1},
    {102, 199, 1}, {90, 194, 1}, {79, 186, 1}, {70, 177, 1}, {62, 166, 1}, {57, 154, 1}, {53, 141, 1},
    {52, 128, 1}, {53, 115, 1}, {57, 102, 1}, {62, 90, 1}, {70, 79, 1}, {79, 70, 1}, {90, 62, 1}, {102, 57, 1},
    {115, 53, 1}, {128, 52, 1}, {141, 53, 1}, {154, 57, 1}, {166, 62, 1}, {177, 70, 1}, {186, 79, 1},
    {194, 90, 1}, {199, 102, 1}, {203, 115, 1}, {204, 128, 3}};
static_assert(std::size(kL12) == 37);
// Three corners for each of the five arms, two at the tip and one in the notch beside it, make 15
// points before the closing one.
constexpr EmMarkerShapePoint kL13[] = {{148, 228, 1}, {148, 151, 1}, {222, 174, 1}, {233, 137, 1},
    {160, 113, 1}, {207, 50, 1}, {175, 28, 1}, {129, 91, 1}, {80, 28, 1}, {50, 51, 1}, {98, 113, 1},
    {23, 137, 1}, {35, 173, 1}, {110, 149, 1}, {110, 228, 1}, {148, 228, 3}};
static_assert(std::size(kL13) == 16);
constexpr EmMarkerShapePoint kL14[] = {{228, 140, 1}, {228, 116, 1}, {140, 116, 1}, {140, 28, 1}, {116, 28, 1},
    {116, 116, 1}, {28, 116, 1}, {28, 140, 1}, {116, 140, 1}, {116, 228, 1}, {140, 228, 1}, {140, 140, 1},
    {228, 140, 3}};
static_assert(std::size(kL14) == 13);
constexpr EmMarkerShapePoint kL15[] = {{118, 118, 1}, {138, 118, 1}, {138, 138, 1}, {118, 138, 1}, {118, 118, 3}};
static_assert(std::size(kL15) == 5);
// A line needs two points, so the dot is a line of no length. Squeezing repeated points, as
// EmElimPts does, would leave a single point of it.
constexpr EmMarkerShapePoint kL16[] = {{128, 128, 1}, {128, 128, 1}};
static_assert(std::size(kL16) == 2);
constexpr EmMarkerShapePoint kL17[] = {{128, 228, 1}, {128, 28, 1}, {28, 128, 1}, {228, 128, 1}};
static_assert(std::size(kL17) == 4);
// Three strokes through the centre, 60 degrees apart. The slanted ends are 87 across and 50 up or
// down, again 100 from the centre.
constexpr EmMarkerShapePoint kL18[] = {{128, 228, 1}, {128, 28, 1}, {215, 78, 1}, {41, 178, 1}, {41, 78, 1},
    {215, 178, 1}};
static_assert(std::size(kL18) == 6);
// The two diagonals are stored so that reading the list as one joined line adds just the stroke
// from (228, 28) to (28, 28). In type -15 that stroke falls on the bottom side of the square kL9
// and does not show; type 5 reads the list as pairs and has no such stroke.
constexpr EmMarkerShapePoint kL19[] = {{28, 228, 1}, {228, 28, 1}, {28, 28, 1}, {228, 228, 1}};
static_assert(std::size(kL19) == 4);
constexpr EmMarkerShapePoint kL20[] = {{128, 128, 1}, {128, 228, 1}};
static_assert(std::size(kL20) == 2);
// From here on the lists carry flag 0 on nearly all their points. They are used as lines and
// disjoint lines, not as polygons or polygon sets.
constexpr EmMarkerShapePoint kL21[] = {{93, 208, 0}, {163, 208, 0}, {28, 128, 0}, {228, 128, 0}, {93, 48, 0},
    {163, 48, 0}};
static_assert(std::size(kL21) == 6);
constexpr EmMarkerShapePoint kL22[] = {{38, 28, 0}, {168, 228, 0}, {88, 28, 0}, {218, 228, 0}};
static_assert(std::size(kL22) == 4);
constexpr EmMarkerShapePoint kL23[] = {{28, 28, 0}, {228, 28, 0}, {128, 28, 0}, {128, 228, 0}};
static_assert(std::size(kL23) == 4);
constexpr EmMarkerShapePoint kL24[] = {{228, 28, 0}, {28, 28, 0}, {228, 228, 0}};
static_assert(std::size(kL24) == 3);
constexpr EmMarkerShapePoint kL25[] = {{28, 78, 0}, {188, 78, 0}, {228, 178, 0}, {68, 178, 0}, {28, 78, 1}};
static_assert(std::size(kL25) == 5);
constexpr EmMarkerShapePoint kL26[] = {{28, 128, 0}, {228, 128, 0}};
static_assert(std::size(kL26) == 2);
// The upper half of a circle of radius 100 about (128, 64), not about the marker's centre: 18
// steps of 10 degrees give 19 points.
constexpr EmMarkerShapePoint kL27[] = {{228, 64, 0}, {227, 81, 0}, {222, 98, 0}, {215, 114, 0}, {205, 128, 0},
    {192, 141, 0}, {178, 151, 0}, {162, 158, 0}, {145, 163, 0}, {128, 164, 0}, {111, 163, 0}, {94, 158, 0},
    {78, 151, 0}, {64, 141, 0}, {51, 128, 0}, {41, 114, 0}, {34, 98, 0}, {29, 81, 0}, {28, 64, 0}};
static_assert(std::size(kL27) == 19);
// The points of kL27 with the first one repeated, which draws the base line. A change to one arch
// belongs in the other too.
constexpr EmMarkerShapePoint kL28[] = {{228, 64, 0}, {227, 81, 0}, {222, 98, 0}, {215, 114, 0}, {205, 128, 0},
    {192, 141, 0}, {178, 151, 0}, {162, 158, 0}, {145, 163, 0}, {128, 164, 0}, {111, 163, 0}, {94, 158, 0},
    {78, 151, 0}, {64, 141, 0}, {51, 128, 0}, {41, 114, 0}, {34, 98, 0}, {29, 81, 0}, {28, 64, 0}, {228, 64, 1}};
static_assert(std::size(kL28) == 20);
// One unbroken stroke: the shaft up to (178, 178), then round the head and back to that point, so
// the head is closed without a second list.
constexpr EmMarkerShapePoint kL29[] = {{28, 28, 0}, {178, 178, 0}, {158, 198, 0}, {228, 228, 0}, {198, 158, 0},
    {178, 178, 0}};
static_assert(std::size(kL29) == 6);
// After the first head the line runs back down its own shaft to (28, 28) and along the bottom to
// (108, 28), so a stroke joins the two feet. The second arrow is the first moved 80 to the right.
constexpr EmMarkerShapePoint kL30[] = {{28, 28, 0}, {118, 178, 0}, {98, 190, 0}, {148, 228, 0}, {138, 166, 0},
    {118, 178, 0}, {28, 28, 0}, {108, 28, 0}, {198, 178, 0}, {178, 190, 0}, {228, 228, 0}, {218, 166, 0},
    {198, 178, 0}};
static_assert(std::size(kL30) == 13);
constexpr EmMarkerShapePoint kL31[] = {{88, 78, 0}, {88, 178, 0}, {128, 78, 0}, {168, 178, 0}, {168, 78, 0}};
static_assert(std::size(kL31) == 5);
constexpr EmMarkerShapePoint kL32[] = {{105, 178, 0}, {105, 78, 0}, {165, 78, 0}};
static_assert(std::size(kL32) == 3);
constexpr EmMarkerShapePoint kL33[] = {{94, 98, 0}, {98, 88, 0}, {101, 86, 0}, {104, 84, 0}, {108, 82, 0},
    {111, 81, 0}, {114, 80, 0}, {118, 79, 0}, {128, 78, 0}, {138, 79, 0}, {142, 80, 0}, {145, 81, 0},
    {148, 82, 0}, {152, 84, 0}, {155, 86, 0}, {158, 90, 0}, {160, 94, 0}, {160, 106, 0}, {158, 116, 0},
    {155, 120, 0}, {152, 123, 0}, {148, 125, 0}, {145, 126, 0}, {142, 127, 0}, {138, 127, 0}, {128, 128, 0},
    {118, 129, 0}, {114, 129, 0}, {111, 131, 0}, {108, 132, 0}, {104, 134, 0}, {101, 136, 0}, {98, 140, 0},
    {94, 148, 0}, {94, 158, 0}, {96, 162, 0}, {98, 168, 0}, {101, 170, 0}, {104, 172, 0}, {108, 174, 0},
    {111, 175, 0}, {114, 176, 0}, {118, 177, 0}, {128, 178, 0}, {138, 177, 0}, {142, 176, 0}, {145, 175, 0},
    {148, 174, 0}, {152, 172, 0}, {155, 170, 0}, {160, 160, 0}};
static_assert(std::size(kL33) == 51);
// The circle is drawn in one stroke with two detours: at (84, 152) out to (28, 28) and (119, 228),
// and at (172, 104) out to (137, 28) and (228, 228). Each detour returns to the point it left, or
// the circle would break there. The second is the first turned half round the centre.
constexpr EmMarkerShapePoint kL34[] = {{178, 128, 0}, {177, 138, 0}, {176, 142, 0}, {175, 145, 0},
    {173, 150, 0}, {172, 152, 0}, {170, 155, 0}, {168, 158, 0}, {166, 160, 0}, {164, 163, 0}, {162, 165, 0},
    {158, 168, 0}, {155, 170, 0}, {153, 171, 0}, {150, 173, 0}, {148, 174, 0}, {145, 175, 0}, {142, 176, 0},
    {138, 177, 0}, {128, 178, 0}, {118, 177, 0}, {114, 176, 0}, {111, 175, 0}, {108, 174, 0}, {106, 173, 0},
    {103, 171, 0}, {101, 170, 0}, {98, 168, 0}, {94, 165, 0}, {92, 163, 0}, {90, 160, 0}, {88, 158, 0},
    {86, 155, 0}, {84, 152, 0}, {28, 28, 0}, {119, 228, 0}, {84, 152, 0}, {83, 150, 0}, {81, 145, 0},
    {80, 142, 1}, {79, 138, 0}, {78, 128, 0}, {79, 118, 0}, {80, 114, 0}, {81, 111, 0}, {83, 106, 0},
    {84, 104, 0}, {86, 101, 0}, {88, 98, 0}, {90, 96, 0}, {92, 93, 0}, {94, 91, 0}, {98, 88, 0}, {101, 86, 0},
    {103, 85, 0}, {106, 83, 0}, {108, 82, 0}, {111, 81, 0}, {114, 80, 0}, {118, 79, 0}, {128, 78, 0},
    {138, 79, 0}, {142, 80, 0}, {145, 81, 0}, {148, 82, 0}, {150, 83, 0}, {153, 85, 0}, {155, 86, 0},
    {158, 88, 0}, {162, 91, 0}, {164, 93, 0}, {166, 96, 0}, {168, 98, 0}, {170, 101, 0}, {172, 104, 0},
    {137, 28, 0}, {228, 228, 0}, {172, 104, 0}, {173, 106, 0}, {175, 111, 0}, {176, 114, 0}, {177, 118, 1},
    {178, 128, 0}};
static_assert(std::size(kL34) == 83);
// The level hair comes first and is retraced to (190, 128), where the circle starts. A quarter
// turn later, at (128, 190), the line leaves for the upright hair and comes back to the same point
// before it goes on round.
constexpr EmMarkerShapePoint kL35[] = {{228, 128, 0}, {28, 128, 0}, {190, 128, 0}, {189, 139, 0}, {187, 147, 0},
    {186, 150, 0}, {181, 160, 0}, {177, 166, 0}, {166, 177, 0}, {160, 181, 0}, {150, 186, 0}, {147, 187, 0},
    {139, 189, 0}, {128, 190, 0}, {128, 228, 0}, {128, 28, 0}, {128, 190, 0}, {117, 189, 0}, {109, 187, 0},
    {106, 186, 0}, {96, 181, 0}, {90, 177, 0}, {79, 166, 0}, {75, 160, 0}, {70, 150, 0}, {69, 147, 0},
    {67, 139, 0}, {66, 128, 0}, {67, 117, 0}, {69, 109, 0}, {70, 106, 0}, {75, 96, 0}, {79, 90, 0}, {90, 80, 0},
    {96, 75, 0}, {106, 70, 0}, {109, 69, 0}, {117, 67, 0}, {128, 66, 0}, {139, 67, 0}, {147, 69, 0},
    {150, 70, 0}, {160, 75, 0}, {166, 80, 0}, {177, 90, 0}, {181, 96, 0}, {186, 106, 0}, {187, 109, 0},
    {189, 117, 0}, {190, 128, 1}};
static_assert(std::size(kL35) == 50);
// The stem is drawn upward, then the bowl from the top round to (98, 128), halfway down the stem,
// where the list ends open.
constexpr EmMarkerShapePoint kL36[] = {{98, 78, 0}, {98, 178, 0}, {128, 178, 0}, {133, 177, 0}, {137, 176, 0},
    {141, 175, 0}, {145, 173, 0}, {148, 171, 0}, {151, 168, 0}, {154, 165, 0}, {156, 162, 0}, {157, 158, 0},
    {158, 153, 0}, {157, 146, 0}, {156, 143, 0}, {154, 140, 0}, {151, 137, 0}, {148, 135, 0}, {145, 133, 0},
    {141, 131, 0}, {137, 130, 0}, {133, 129, 0}, {128, 128, 0}, {98, 128, 0}};
static_assert(std::size(kL36) == 24);
constexpr EmMarkerShapePoint kL37[] = {{28, 28, 0}, {228, 228, 0}};
static_assert(std::size(kL37) == 2);

// N is deduced from the array, so the stored count cannot disagree with the list. The missing
// second list is a count of 0 with a null pointer.
template <size_t N>
constexpr EmMarkerShape lines(const EmMarkerShapePoint (&first)[N]) {
    return {CGI_EL_POLYLINE, N, first, 0, nullptr};
}
// The lists stay apart because a single line through both would also draw the jump between them:
// the letter P would gain a stroke from (98, 128) to (228, 128).
template <size_t N, size_t M>
constexpr EmMarkerShape lines(const EmMarkerShapePoint (&first)[N], const EmMarkerShapePoint (&second)[M]) {
    return {CGI_EL_POLYLINE, N, first, M, second};
}
// A disjoint polyline takes its points two by two, one stroke for each pair, so N has to be even.
// The lists passed below hold 4, 6 or 8 points.
template <size_t N>
constexpr EmMarkerShape disjointLines(const EmMarkerShapePoint (&first)[N]) {
    return {CGI_EL_DISJOINT_POLYLINE, N, first, 0, nullptr};
}
// For filled shapes. Several lists serve both here and in lines(), so an edit to kL9, for example,
// changes the filled square and the outlined ones alike.
template <size_t N>
constexpr EmMarkerShape polygon(const EmMarkerShapePoint (&first)[N]) {
    return {CGI_EL_POLYGON, N, first, 0, nullptr};
}
// Both lists must end with flag 3, since that flag is what tells where one outline stops and the
// next begins. The two circles of the ring run the same way round, so the hole comes from the
// inner outline lying within the outer one, not from opposite directions.
template <size_t N, size_t M>
constexpr EmMarkerShape polygonSet(const EmMarkerShapePoint (&first)[N], const EmMarkerShapePoint (&second)[M]) {
    return {CGI_EL_POLYGON_SET, N, first, M, second};
}

// Row t + 41 is marker type t.
constexpr EmMarkerShape kShapes[] = {
    lines(kL37, kL12),      // -41 circle of radius 76 struck through by a diagonal
    lines(kL36, kL11),      // -40 letter P in a circle
    lines(kL35),            // -39 crosshair with a circle of radius 62
    lines(kL11, kL12),      // -38 two concentric circles (radius 100 and 76)
    disjointLines(kL21),    // -37 three horizontal strokes, short, long, short
    disjointLines(kL22),    // -36 two parallel slanted strokes
    disjointLines(kL23),    // -35 base line with a vertical stroke from its middle
    lines(kL24),            // -34 open angle
    lines(kL34),            // -33 circle of radius 50 with two long triangular strokes
    lines(kL25),            // -32 parallelogram outline
    lines(kL26),            // -31 horizontal stroke
    lines(kL28),            // -30 closed half circle
    lines(kL27),            // -29 open half circle (arch)
    lines(kL29),            // -28 arrow to the upper right
    lines(kL30),            // -27 two arrows to the upper right
    lines(kL31, kL11),      // -26 letter M in a circle
    lines(kL32, kL11),      // -25 letter L in a circle
    lines(kL33, kL11),      // -24 letter S in a circle
    lines(kL9, kL11),       // -23 square with its inscribed circle
    lines(kL20),            // -22 vertical stroke from the centre upward
    polygon(kL11),          // -21 filled circle
    polygon(kL1),           // -20 filled horizontal bar
    lines(kL14),            // -19 plus outline
    lines(kL2),             // -18 small square outline
    lines(kL3),             // -17 hourglass outline
    lines(kL4),             // -16 downward triangle outline
    lines(kL9, kL19),       // -15 square with both diagonals
    disjointLines(kL5),     // -14 eight-ray star
    lines(kL6),             // -13 five-pointed star outline
    lines(kL7),             // -12 upward triangle outline
    lines(kL8),             // -11 diamond outline
    lines(kL9),             // -10 square outline
    polygon(kL6),           // -9 filled five-pointed star
    polygon(kL7),           // -8 filled triangle
    polygon(kL8),           // -7 filled diamond
    polygon(kL9),           // -6 filled square
    polygon(kL10),          // -5 filled thick diagonal cross
    polygonSet(kL11, kL12), // -4 filled ring between the two circles
    polygon(kL13),          // -3 filled five-armed asterisk
    polygon(kL14),          // -2 filled plus
    polygon(kL15),          // -1 small filled square
    {0, 0, nullptr, 0, nullptr},  // 0 no shape
    lines(kL16),            // 1 dot
    disjointLines(kL17),    // 2 plus
    disjointLines(kL18),    // 3 asterisk
    lines(kL11),            // 4 circle
    disjointLines(kL19),    // 5 diagonal cross
};
// Rows are found by position alone. This catches a missing or extra row, but not two rows swapped,
// which would exchange the shapes of their types.
static_assert(std::size(kShapes) == kEmMarkerTypes);

// Checks while compiling that both lists of a shape fit together within kEmMostMarkerShapePoints.
// The largest is type -24, with 51 points for the letter and 37 for the circle, 88 in all.
constexpr bool scratchHoldsEveryShape() {
    for (const EmMarkerShape &shape : kShapes)
        if (shape.firstCount + shape.secondCount > kEmMostMarkerShapePoints) return false;
    return true;
}
// A longer list or a new pairing that passes the limit stops the build here, so the limit has to
// be raised along with it.
static_assert(scratchHoldsEveryShape());

}  // namespace

// The result points into the constant table, so the caller neither frees nor changes it. Null
// means a type outside the table; type 0 is inside it and gives a row with no points and null
// lists, which a caller has to tell apart from null.
extern "C" const EmMarkerShape *EmMarkerShapeOf(int32_t type) {
    if (type < kEmLowestMarkerType || type > kEmHighestMarkerType) return nullptr;
    // Subtracting the lowest type turns the type into a row: -41 gives row 0, 0 gives row 41 and 5
    // gives row 46, the last. The range test above has to come first, as this index is not checked
    // again.
    return &kShapes[type - kEmLowestMarkerType];
}
