// The view handlers: view descriptions written through the producer's
// interface functions, their records and orientation matrices against
// matrices worked out by hand, the active view, the array's growth and
// every writer's check that its record exists, the elements a driver that
// draws 3D receives instead, VIEW STATUS and EXTRUSION, and the fitting of
// the views to their viewports when the picture body begins.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/metafile_host.h"

namespace {

using twem_test::Bytes;
using twem_test::DriverElement;
using twem_test::record;

// All bits set is how the fixture's support words say that the driver has an ability; 0 says that
// it lacks it.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr double kS = 0.70710678118654752440;  // 1 / sqrt(2)

using Matrix = std::array<double, 16>;
// The sixteen values run row by row, so the translation of a matrix stands in entries 3, 7 and 11,
// which several tests read on their own.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A view description as a producer writes it.
struct ViewDescription {
    uint32_t id = 1;
    int16_t kind = 1;
    std::array<double, 3> reference{0, 0, 0}, normal{0, 0, 1}, up{0, 1, 0};
    std::array<double, 4> viewport{0, 0, 100, 100};  // x0, y0, x1, y1
    std::array<double, 6> box{0, 0, 0, 10, 10, 10};  // minimum, maximum corner
    // Borrowed, not owned: the matrix must outlive the call to describe(). Null leaves the element
    // out, so that the orientation has to work the matrix out from the vectors.
    const Matrix *matrix = nullptr;                  // VIEW ORIENTATION MATRIX before the orientation
};

// Copies the bytes because an operand's offset need not be aligned for a double. An offset whose
// eight bytes don't fit gives 0 instead of a read past the vector, so a 0 read here doesn't show
// that the operand was there; tests that read a flag after the doubles assert the size first.
double at(const std::vector<uint8_t> &bytes, size_t offset) {
    double v = 0;
    if (offset + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 8);
    return v;
}

// Needs sixteen readable doubles at actual. The checks are non-fatal, so one run reports every
// entry that differs, and the tolerance absorbs the rounding of the normalised vectors.
void expectMatrix(const double *actual, const Matrix &expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << "entry " << i;
}

// Opens a device and a picture around each test and offers short calls that turn plain doubles
// into the producer's slots. As it stands, the driver neither draws 3D nor extrudes, so the
// emulator has to do both; the derived fixtures change one ability each.
class ViewsTest : public twem_test::MetafileHostTest {
protected:
    void SetUp() override {
        // The two flags are read when the function is called, not when it is made, so a value set
        // in a derived fixture's constructor reaches the support block. The capture of this is
        // sound because the function is a part of the fixture's own set-up.
        driverWords = [this](CgiSupportBlock *block) {
            block->word[CGI_SUP_3D] = driverDraws3D ? kAll : 0;
            block->word[CGI_SUP_EXTRUSION] = driverExtrudes ? kAll : 0;
        };
        MetafileHostTest::SetUp();
        // A fatal failure in the base leaves just the base's SetUp, so it has to be asked for here
        // before the handle is used.
        if (HasFatalFailure()) return;
        C_OpenDevice(h_, "dev");
        useEmulatorRealForms();
        C_BeginPic(h_, "views");
        // Marked last, so that codes() starts after whatever opening the device and beginning the
        // picture sent.
        markDriver();
    }
    // Undoes SetUp in reverse: the picture is ended before its device is closed, and the host goes
    // last because the first two calls still use its handle.
    void TearDown() override {
        C_EndPic(h_);
        C_CloseDevice(h_);
        MetafileHostTest::TearDown();
    }

    // Gives one slot per value, each sizeof(CgiRealSlot) apart whatever the encoding needs. The
    // callers pass data() of the temporary directly, which is valid because the vector lives until
    // the end of the full call expression.
    std::vector<uint8_t> vdc(std::initializer_list<double> values) {
        std::vector<uint8_t> slots(values.size() * sizeof(CgiRealSlot));
        size_t i = 0;
        for (double v : values) _CDOUBLE_to_Cvdc(h_, &slots[sizeof(CgiRealSlot) * i++], v);
        return slots;
    }
    // The counterpart of vdc() for values that are reals and not VDC coordinates, as the entries
    // of an orientation matrix are; the two conversions are separate calls and can follow
    // different precision settings.
    std::vector<uint8_t> reals(const Matrix &m) {
        std::vector<uint8_t> slots(16 * sizeof(CgiRealSlot));
        for (int i = 0; i < 16; ++i) _CDOUBLE_to_Creal(h_, &slots[sizeof(CgiRealSlot) * i], m[i]);
        return slots;
    }
    CgiIntSlot index(uint32_t id) {
        CgiIntSlot slot{};
        _CLONG_to_Cix(h_, &slot, static_cast<int32_t>(id));
        return slot;
    }

    // Starts a description without finishing it, so a test can put its own steps between this call
    // and C_EndViewDescription.
    void begin(const ViewDescription &d) {
        const CgiIntSlot id = index(d.id);
        C_BeginViewDescription(h_, &id, d.kind);
    }
    void orient(const ViewDescription &d) {
        const auto &r = d.reference, &n = d.normal, &u = d.up;
        C_SetViewOrientation(h_, vdc({r[0], r[1], r[2]}).data(), vdc({n[0], n[1], n[2]}).data(),
                             vdc({u[0], u[1], u[2]}).data());
    }
    // Varies just the viewport, whose corners get z = 0. The projection reference point (50, 60,
    // 500), the view plane distance 7 and the projection type 1 are fixed here, and the tests
    // expect these same numbers in the records and in the driver's operands.
    void map(const ViewDescription &d) {
        const auto &v = d.viewport;
        C_SetViewMapping(h_, vdc({v[0], v[1], 0, v[2], v[3], 0}).data(), vdc({50, 60, 500}).data(),
                         vdc({7}).data(), 1);
    }
    void extent3D(const std::array<double, 6> &b) {
        C_SetVDCExtent3D(h_, vdc({b[0], b[1], b[2], b[3], b[4], b[5]}).data());
    }
    // Writes a whole description in a fixed order, which the tests rely on: the optional matrix
    // comes before the orientation, so that the vectors have a chance to overwrite it, and the
    // driver test expects the element codes in this very sequence.
    void describe(const ViewDescription &d) {
        begin(d);
        if (d.matrix != nullptr) C_SetViewOrientationMatrix(h_, reals(*d.matrix).data());
        orient(d);
        map(d);
        extent3D(d.box);
        C_EndViewDescription(h_);
    }
    void setStatus(uint32_t id, int16_t status) {
        const CgiIntSlot slot = index(id);
        C_SetViewStatus(h_, &slot, status);
    }

    const EmulViews &views() const { return e_->views; }
    std::vector<int32_t> codes() const { return receivedCodes(); }

    bool driverDraws3D = false;
    bool driverExtrudes = false;
};

class Views3DDriverTest : public ViewsTest {
protected:
    // Set in the constructor because it runs before SetUp, where the support words are prepared
    // and the device is opened.
    Views3DDriverTest() { driverDraws3D = true; }
};

class ExtrudingDriverTest : public ViewsTest {
protected:
    ExtrudingDriverTest() { driverExtrudes = true; }
};

TEST(ViewsTable, EveryViewCodeHasItsHandler) {
    twem_test::expectHandlerRows({
        {0x0F6, "emd_begvw"},
        {0x0F5, "emd_endvw"},
        {0x2F7, "emds_vor"},
        {0x2F6, "emds_vmp"},
        {0x2F5, "emds_dvwn3d"},
        {0x2F4, "emds_vorm"},
        {0x5EF, "emds_vwst"},
        {0x5EE, "emds_extr"},
    });
}

// Two cases by hand. An up vector (0, 4, 4) loses its part (0, 0, 4) along the normal, leaving (0,
// 4, 0), unit (0, 1, 0), hence the identity. For normal (1, 1, 0) and up (0, 0, 1), n = (kS, kS,
// 0) and v = (0, 0, 1), so u = (-kS, kS, 0); with r = (1, 2, 3) the last column is kS - 2 kS =
// -kS, then -3, then -3 kS.
TEST_F(ViewsTest, ADescribedViewIsKeptWithTheMatrixOfItsVectors) {
    struct Case {
        const char *what;
        std::array<double, 3> reference, normal, up;
        Matrix expected;
    };
    // Rows (u, -u.r), (v, -v.r), (n, -n.r): n the unit normal, v the unit
    // part of the up vector at right angles to it, u = v x n.
    const Case cases[] = {
        {"looking along z", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, kIdentity},
        {"moved and unnormalised", {5, 0, 0}, {0, 0, 2}, {0, 3, 0}, {1, 0, 0, -5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"up vector leaning on the normal", {0, 0, 0}, {0, 0, 1}, {0, 4, 4}, kIdentity},
        {"diagonal normal, z up",
         {1, 2, 3},
         {1, 1, 0},
         {0, 0, 1},
         {-kS, kS, 0, -kS, 0, 0, 1, -3, kS, kS, 0, -3 * kS, 0, 0, 0, 1}},
    };
    // Identifiers begin at 11, away from the array positions 0 to 3, so that a mix-up of the two
    // would show.
    uint32_t id = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ViewDescription d;
        d.id = ++id;
        d.reference = c.reference;
        d.normal = c.normal;
        d.up = c.up;
        d.viewport = {10, 20, 30, 60};
        d.box = {-1, -2, -3, 4, 5, 6};
        // The count before a description is the position its record takes. Earlier cases leave
        // their views in the array, so the position moves on by one each time.
        const int32_t before = views().count;
        describe(d);
        ASSERT_EQ(views().count, before + 1);
        const EmView &v = views().array[before];
        EXPECT_EQ(v.identifier, d.id);
        EXPECT_EQ(v.kind, 1);
        EXPECT_EQ(v.matrixGiven, 0u);
        EXPECT_EQ(v.status, 0) << "not drawn until VIEW STATUS shows it";
        EXPECT_EQ(v.referencePoint.x, c.reference[0]);
        // The vectors are kept as given, not in unit form: the diagonal case expects 1 here and
        // not kS, and the leaning case expects 4 in the up vector's z.
        EXPECT_EQ(v.planeNormal[1], c.normal[1]);
        EXPECT_EQ(v.upVector[2], c.up[2]);
        EXPECT_EQ(v.viewport[0].x, 10);
        EXPECT_EQ(v.viewport[0].y, 20);
        EXPECT_EQ(v.viewport[1].x, 30);
        EXPECT_EQ(v.viewport[1].y, 60);
        EXPECT_EQ(v.projectionReferencePoint.z, 500);
        EXPECT_EQ(v.viewPlaneDistance, 7);
        EXPECT_EQ(v.projectionType, 1);
        EXPECT_EQ(v.extent3D[0].z, -3);
        EXPECT_EQ(v.extent3D[1].x, 4);
        expectMatrix(v.matrix, c.expected);
    }
    EXPECT_FALSE(views().activeValid);
    EXPECT_TRUE(codes().empty()) << "a view the emulator draws sends nothing";
}

TEST_F(ViewsTest, AGivenMatrixSurvivesALaterOrientation) {
    const Matrix given = {2, 0, 0, 1, 0, 0.5, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    ViewDescription d;
    d.matrix = &given;
    // These vectors would give u = (0, 0, -1), far from the first row of the given matrix, so an
    // orientation that overwrote it could not go unnoticed.
    d.normal = {1, 0, 0};
    describe(d);
    ASSERT_EQ(views().count, 1);
    EXPECT_EQ(views().array[0].matrixGiven, 1u);
    EXPECT_EQ(views().array[0].planeNormal[0], 1) << "the vectors are stored all the same";
    expectMatrix(views().array[0].matrix, given);
}

TEST_F(ViewsTest, AViewOfAnotherKindBecomesTheActiveViewAndLeavesItsSlot) {
    const Matrix given = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};
    ViewDescription active;
    active.id = 4;
    // Kind 0 makes this the active view: it is copied out at the end of its description and the
    // count stays where it was, which frees the slot for the next one.
    active.kind = 0;
    active.matrix = &given;
    describe(active);
    EXPECT_EQ(views().count, 0);
    ASSERT_TRUE(views().activeValid);
    EXPECT_EQ(views().active.identifier, 4u);
    expectMatrix(views().active.matrix, given);

    // The next description takes the same slot, and its matrix is its own.
    ViewDescription drawing;
    drawing.id = 5;
    // With the default normal (0, 0, 1) this reference point gives -n.r = -9 in entry 11. Had the
    // earlier view's mark of a given matrix stayed in the slot, the 0.5 scale would have stayed
    // with it.
    drawing.reference = {0, 0, 9};
    describe(drawing);
    ASSERT_EQ(views().count, 1);
    EXPECT_EQ(views().array[0].identifier, 5u);
    EXPECT_EQ(views().array[0].matrixGiven, 0u);
    expectMatrix(views().array[0].matrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -9, 0, 0, 0, 1});
    EXPECT_EQ(views().active.identifier, 4u);
}

TEST_F(ViewsTest, ElevenViewsGrowTheArrayToTwentyAndAllStay) {
    for (uint32_t id = 1; id <= 11; ++id) {
        ViewDescription d;
        d.id = id;
        // Each view gets a mark of its own, -id in entry 11 of its matrix, so the loop below can
        // tell whether growing the array kept both the records and their order.
        d.reference = {0, 0, double(id)};
        describe(d);
        EXPECT_EQ(views().capacity, id <= 10 ? 10u : 20u);
    }
    ASSERT_EQ(views().count, 11);
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(views().array[i].identifier, uint32_t(i + 1));
        EXPECT_EQ(views().array[i].matrix[11], -double(i + 1));
    }
}

TEST_F(ViewsTest, NoWriterWritesARecordTheArrayDoesNotHold) {
    const Matrix given = kIdentity;
    ViewDescription d;
    // No description begun: there is no array to write.
    orient(d);
    map(d);
    extent3D(d.box);
    C_SetViewOrientationMatrix(h_, reals(given).data());
    C_EndViewDescription(h_);
    EXPECT_EQ(views().array, nullptr);
    EXPECT_EQ(views().count, 0);

    // Ten committed views fill the array: the record at the count is past it.
    for (uint32_t id = 1; id <= 10; ++id) {
        d.id = id;
        describe(d);
    }
    // Fatal, because the copy below reads ten whole records and the steps after it need the count
    // to equal the capacity: position 10 is then the first one outside the array.
    ASSERT_EQ(views().count, 10);
    ASSERT_EQ(views().capacity, 10u);
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t *>(views().array),
                                      reinterpret_cast<const uint8_t *>(views().array + 10));
    // The reference point here and the box below differ from those in the ten records, so writing
    // them into one of the records would change the bytes compared.
    d.reference = {7, 7, 7};
    orient(d);
    map(d);
    extent3D({1, 1, 1, 2, 2, 2});
    C_SetViewOrientationMatrix(h_, reals(given).data());
    C_EndViewDescription(h_);
    EXPECT_EQ(views().count, 10);
    EXPECT_EQ(views().capacity, 10u);
    EXPECT_EQ(std::memcmp(before.data(), views().array, before.size()), 0);

    // An array that cannot grow keeps the views it holds; the view begun
    // then has no record, and its elements do nothing.
    twemFailAllocation(1);
    d.id = 11;
    begin(d);
    // Turned off before the elements that follow, so that what stops them is the lack of a record
    // and not a lack of memory.
    twemFailAllocation(0);
    EXPECT_EQ(views().capacity, 10u);
    orient(d);
    C_EndViewDescription(h_);
    EXPECT_EQ(views().count, 10);
    EXPECT_EQ(std::memcmp(before.data(), views().array, before.size()), 0);
    // The next description that can grow the array is kept.
    describe(d);
    // The refused view had used up no position: described again under the same identifier, it
    // becomes the eleventh, and the array doubles as in ordinary growth.
    EXPECT_EQ(views().count, 11);
    EXPECT_EQ(views().capacity, 20u);
}

TEST_F(ViewsTest, ViewElementsOutsideADescriptorPartDoNothingButTheExtent) {
    ViewDescription d;
    describe(d);
    d.id = 2;
    // Opens the record at position 1 while the count is still 1; it is counted when its
    // description ends.
    begin(d);
    const uint32_t state = e_->state;
    // The state is set by hand because no producer call is wanted between the two halves of the
    // test. It is put back afterwards, so that TearDown ends the picture in the state it was begun
    // in.
    e_->state = EMUL_STATE_PICTURE_BODY;
    d.reference = {3, 3, 3};
    orient(d);
    extent3D({-5, -5, -5, 5, 5, 5});
    C_EndViewDescription(h_);
    e_->state = state;
    ASSERT_EQ(views().count, 1) << "END VIEW DESCRIPTION acts in the descriptor part only";
    // Position 1 lies past the count but within the ten records first allocated, so it can be
    // read. The 0 is the reference point the record had before the orientation with (3, 3, 3) was
    // ignored.
    EXPECT_EQ(views().array[1].referencePoint.x, 0) << "nor VIEW ORIENTATION";
    EXPECT_EQ(views().array[1].extent3D[0].x, -5) << "VDC EXTENT 3D reaches the view being described";
    EXPECT_EQ(views().array[1].extent3D[1].z, 5);
}

TEST_F(ViewsTest, ViewStatusShowsTheViewOfItsIdentifierOnly) {
    // Identifiers 3 and 8 land at positions 0 and 1, so a status applied by position instead of by
    // identifier would fail.
    for (uint32_t id : {3u, 8u}) {
        ViewDescription d;
        d.id = id;
        describe(d);
    }
    struct Case {
        const char *what;
        uint32_t id;
        int16_t status;
        uint16_t first, second;
    };
    // The rows build on one another, since the statuses are not reset: 8 shown gives (0, 1), 3
    // shown gives (1, 1), 8 hidden gives (1, 0), and the unknown 5 must leave (1, 0) alone.
    const Case cases[] = {
        {"shown", 8, 1, 0, 1},
        {"another shown", 3, 1, 1, 1},
        {"hidden", 8, 0, 1, 0},
        {"an identifier the emulator does not hold", 5, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markDriver();
        setStatus(c.id, c.status);
        EXPECT_EQ(views().array[0].status, c.first);
        EXPECT_EQ(views().array[1].status, c.second);
        EXPECT_TRUE(codes().empty());
    }
}

TEST_F(ViewsTest, EmulatedExtrusionIsSwitchedOnByFlagOneOnly) {
    struct Case {
        const char *what;
        int16_t flag;
        uint32_t on;
    };
    const Case cases[] = {{"on", 1, 1}, {"flag 2 switches it off", 2, 0}, {"on again", 1, 1}, {"flag 0", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double vector[3] = {1, -2, 0.5};
        CgiRealSlot slots[3] = {};
        // Scaling by flag + 1 gives each flag its own vector: (2, -4, 1) for flag 1, (3, -6, 1.5)
        // for flag 2, (1, -2, 0.5) for flag 0. The second "on" thus proves that the vector is
        // stored afresh if flag 2 had changed it.
        for (int i = 0; i < 3; ++i) _CDOUBLE_to_Creal(h_, &slots[i], vector[i] * (c.flag + 1));
        C_SetExtrusion(h_, slots, c.flag);
        EXPECT_EQ(e_->flags3D.extrusionOn, c.on);
        if (c.on != 0) {
            EXPECT_EQ(e_->flags3D.extrusionVector[0], 2);
            EXPECT_EQ(e_->flags3D.extrusionVector[1], -4);
            EXPECT_EQ(e_->flags3D.extrusionVector[2], 1);
        }
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(ExtrudingDriverTest, ADriverThatExtrudesIsSentTheExtrusion) {
    CgiRealSlot slots[3] = {};
    const double vector[3] = {1.5, 0, -3};
    for (int i = 0; i < 3; ++i) _CDOUBLE_to_Creal(h_, &slots[i], vector[i]);
    C_SetExtrusion(h_, slots, 1);
    // The emulator's own extrusion stays off, so the work isn't done twice.
    EXPECT_EQ(e_->flags3D.extrusionOn, 0u);
    const std::vector<uint8_t> operands = operandsOf(0x5EE);
    // Three 8-byte reals fill bytes 0 to 23 and the 2-byte flag bytes 24 and 25.
    ASSERT_GE(operands.size(), 26u);
    EXPECT_EQ(at(operands, 0), 1.5);
    EXPECT_EQ(at(operands, 8), 0);
    EXPECT_EQ(at(operands, 16), -3);
    uint16_t flag = 0;
    std::memcpy(&flag, operands.data() + 24, 2);
    EXPECT_EQ(flag, 1);
}

TEST_F(Views3DDriverTest, TheViewElementsGoToTheDriverAndTheBracketsDoNot) {
    const Matrix given = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
    ViewDescription d;
    d.id = 6;
    d.reference = {1, 2, 3};
    d.normal = {0, 0, -1};
    d.up = {1, 0, 0};
    d.box = {-1, -2, -3, 4, 5, 6};
    d.matrix = &given;
    describe(d);
    setStatus(6, 1);
    EXPECT_EQ(views().array, nullptr) << "no view record is made";
    EXPECT_EQ(views().count, 0);
    // The order is that of the calls in describe() and then setStatus(). The codes 0x0F6 and
    // 0x0F5, which begin and end a description, are absent.
    EXPECT_EQ(codes(), (std::vector<int32_t>{0x2F4, 0x2F7, 0x2F6, 0x2F5, 0x5EF}));

    // 3D points go out as 32-byte points (x, y, z, edge flag), vectors and
    // distances as 8-byte VDC values.
    const std::vector<uint8_t> orientation = operandsOf(0x2F7);
    // The reference point takes bytes 0 to 31, its edge flag from byte 24 being skipped here; the
    // normal follows at 32 and the up vector at 56, three packed 8-byte values each.
    const size_t orientationAt[9] = {0, 8, 16, 32, 40, 48, 56, 64, 72};
    const double expectedOrientation[9] = {1, 2, 3, 0, 0, -1, 1, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(at(orientation, orientationAt[i]), expectedOrientation[i]) << "value " << i;
    const std::vector<uint8_t> mapping = operandsOf(0x2F6);
    // The viewport's corners start at 0 and 32 and the projection reference point at 64, each 32
    // bytes long. The distance follows at 96 and the 2-byte projection type at 104, which is why
    // at least 106 bytes are asked for.
    const size_t mappingAt[10] = {0, 8, 16, 32, 40, 48, 64, 72, 80, 96};
    const double expectedMapping[10] = {0, 0, 0, 100, 100, 0, 50, 60, 500, 7};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(at(mapping, mappingAt[i]), expectedMapping[i]) << "value " << i;
    ASSERT_GE(mapping.size(), 106u);
    int16_t type = 0;
    std::memcpy(&type, mapping.data() + 104, 2);
    EXPECT_EQ(type, 1);
    const std::vector<uint8_t> extent = operandsOf(0x2F5);
    const size_t extentAt[6] = {0, 8, 16, 32, 40, 48};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(at(extent, extentAt[i]), d.box[i]) << "value " << i;
    const std::vector<uint8_t> matrix = operandsOf(0x2F4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(at(matrix, 8 * i), given[i]) << "value " << i;
    const std::vector<uint8_t> status = operandsOf(0x5EF);
    ASSERT_GE(status.size(), 6u);
    uint32_t id = 0;
    uint16_t shown = 0;
    std::memcpy(&id, status.data(), 4);
    std::memcpy(&shown, status.data() + 4, 2);
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(shown, 1);
}

// Views fitted at BEGIN PICTURE BODY.  The boxes are flat in z, so that
// the 1% enlargement of their extent is easy to follow: a box 20 wide and
// 10 high becomes 20.4 by 10.2 (aspect 2).
class ViewFittingTest : public ViewsTest {
protected:
    // Kind 0 keeps this view out of the array, so the positions there belong to the drawing views
    // alone, in the order they are described.
    void describeActive(const std::array<double, 6> &box) {
        ViewDescription active;
        active.id = 100;
        active.kind = 0;
        active.box = box;
        describe(active);
    }
    // The view's status is left at 0; a test that draws has to show it with setStatus().
    void describeDrawing(uint32_t id, const std::array<double, 6> &box, const std::array<double, 4> &viewport) {
        ViewDescription d;
        d.id = id;
        d.box = box;
        d.viewport = viewport;
        describe(d);
    }
    // The VDC extent and device viewport the driver received before the
    // body, as x0, y0, x1, y1.
    std::vector<std::array<double, 4>> declared(int32_t code) const {
        std::vector<std::array<double, 4>> out;
        for (const DriverElement &element : received([code](int32_t c) { return c == code; })) {
            std::array<double, 4> r{};
            // A 2D point takes 24 bytes, x, y and its flag with padding, so the second corner
            // starts at byte 24: i = 2 reads 8 * 2 + 8 = 24 and i = 3 reads 32.
            for (int i = 0; i < 4; ++i) r[i] = at(element.operands, i < 2 ? 8 * i : 8 * i + 8);
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(ViewFittingTest, WithAnActiveViewEachViewIsFittedToTheAspectOfItsExtent) {
    describeActive({0, 0, 0, 100, 100, 0});
    describeDrawing(1, {0, 0, 0, 20, 10, 0}, {0, 0, 100, 100});  // aspect 2 into a square: letterboxed
    describeDrawing(2, {0, 0, 0, 10, 20, 0}, {0, 0, 100, 100});  // aspect 1/2: pillarboxed
    describeDrawing(3, {0, 0, 0, 10, 10, 0}, {0, 0, 50, 50});    // the same aspect: kept
    e_->flags3D.content3D = 1;
    markDriver();
    C_BeginPicBody(h_);

    // After the producer's own picture defaults, the fitted extent is
    // declared as VDC extent and device viewport just before the body.
    const std::vector<int32_t> order = receivedCodes([](int32_t c) { return c == 0x206 || c == 0x208 || c == 0x004; });
    EXPECT_EQ(order, (std::vector<int32_t>{0x206, 0x208, 0x206, 0x208, 0x004}));
    const auto extents = declared(0x206);
    ASSERT_EQ(extents.size(), 2u);
    // The active box is 100 by 100 and grows by 1% of its size on each side: 0 - 1 = -1 and 100 +
    // 1 = 101.
    const std::array<double, 4> expectedExtent = {-1, -1, 101, 101};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(extents[1][i], expectedExtent[i], 1e-9) << "corner value " << i;
    EXPECT_EQ(e_->vdcExtent[0].x, extents[1][0]);
    EXPECT_EQ(e_->vdcExtent[1].y, extents[1][3]);

    struct Expected {
        double viewport[4];
        double sx, sy, tx, ty;
    };
    // First row by hand: 20.4 by 10.2 has aspect 2, so in a 100 by 100 viewport it keeps the width
    // 100 and gets the height 50, centred from 25 to 75. Both scales are about 4.902. The extent
    // starts at (-0.2, -0.1), so tx = 0.2 * 4.902, about 0.98, and ty = 25 + 0.1 * 4.902, about
    // 25.49.
    const Expected expected[] = {
        {{0, 25, 100, 75}, 100 / 20.4, 50 / 10.2, 0.2 * 100 / 20.4, 25 + 0.1 * 50 / 10.2},
        {{25, 0, 75, 100}, 50 / 10.2, 100 / 20.4, 25 + 0.1 * 50 / 10.2, 0.2 * 100 / 20.4},
        {{0, 0, 50, 50}, 50 / 10.2, 50 / 10.2, 0.1 * 50 / 10.2, 0.1 * 50 / 10.2},
    };
    ASSERT_EQ(views().count, 3);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v + 1);
        const EmView &view = views().array[v];
        const Expected &x = expected[v];
        EXPECT_NEAR(view.viewport[0].x, x.viewport[0], 1e-9);
        EXPECT_NEAR(view.viewport[0].y, x.viewport[1], 1e-9);
        EXPECT_NEAR(view.viewport[1].x, x.viewport[2], 1e-9);
        EXPECT_NEAR(view.viewport[1].y, x.viewport[3], 1e-9);
        expectMatrix(view.matrix, {x.sx, 0, 0, x.tx, 0, x.sy, 0, x.ty, 0, 0, 1, 0, 0, 0, 0, 1});
        // The extent's corners land on the fitted viewport's.
        Vfvpoint3D corners[2] = {};
        corners[0].x = view.extent2D[0].x;
        corners[0].y = view.extent2D[0].y;
        corners[1].x = view.extent2D[1].x;
        corners[1].y = view.extent2D[1].y;
        // Works in place, so the corners hold viewport coordinates from here on. Their z stays 0
        // from the initialiser, so the matrix's third column has no part in the result.
        ApplyMatrix4x4(2, corners, view.matrix);
        EXPECT_NEAR(corners[0].x, x.viewport[0], 1e-9);
        EXPECT_NEAR(corners[0].y, x.viewport[1], 1e-9);
        EXPECT_NEAR(corners[1].x, x.viewport[2], 1e-9);
        EXPECT_NEAR(corners[1].y, x.viewport[3], 1e-9);
    }
}

TEST_F(ViewFittingTest, AViewWithNoWidthOrHeightKeepsItsMatrix) {
    describeActive({0, 0, 0, 100, 100, 0});
    describeDrawing(1, {0, 5, 0, 20, 5, 0}, {0, 0, 100, 100});   // no height
    describeDrawing(2, {0, 0, 0, 20, 10, 0}, {0, 0, 100, 0});    // a viewport of no height
    describeDrawing(3, {4, 0, 0, 4, 10, 0}, {0, 0, 100, 100});   // no width
    e_->flags3D.content3D = 1;
    C_BeginPicBody(h_);
    ASSERT_EQ(views().count, 3);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v + 1);
        // The identity is what the default vectors gave at the description. A fit would have
        // divided by a width or height of 0 or collapsed an axis, so the view must come through
        // unfitted.
        expectMatrix(views().array[v].matrix, kIdentity);
        for (double m : views().array[v].matrix) EXPECT_TRUE(std::isfinite(m));
    }
    EXPECT_EQ(views().array[1].viewport[1].y, 0);
}

TEST_F(ViewFittingTest, WithoutAnActiveViewTheExtentIsTheFirstViewsOrTheMeasuredBox) {
    struct Case {
        const char *what;
        uint32_t content3D;
        bool measured;
        bool fromView;          // the VDC extent declared again is the first view's box projected
        double box0x, box1y;    // the first view's 3D box afterwards
    };
    const Case cases[] = {
        {"the first view's box", 1, false, true, 0, 10},
        {"the measured picture box", 1, true, false, -7, 8},
        {"no 3D content", 0, false, false, 0, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        describeDrawing(1, {0, 0, 0, 20, 10, 0}, {0, 0, 100, 100});
        describeDrawing(2, {0, 0, 0, 5, 5, 5}, {0, 0, 100, 100});
        e_->flags3D.content3D = c.content3D;
        // The flag says whether a measured box is to be used; the two members below are set in
        // every case, so the rows without the flag also show that the box is ignored then.
        e_->flags3D.objectFlags = c.measured ? kEmulExtentPassStarted : 0;
        e_->extents.box.minimum.x = -7;
        e_->extents.box.maximum.y = 8;
        markDriver();
        C_BeginPicBody(h_);
        // The producer's picture defaults declare its extent first; with
        // 3D content the fitting declares one again.
        const auto extents = declared(0x206);
        // Fatal, because extents[0] and back() are read next. With one declaration they are the
        // same element, so the row without 3D content compares the producer's extent with itself.
        ASSERT_EQ(extents.size(), c.content3D != 0 ? 2u : 1u);
        const std::array<double, 4> fromView = {-0.2, -0.1, 20.2, 10.1};
        const std::array<double, 4> &expected = c.fromView ? fromView : extents[0];
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(extents.back()[i], expected[i], 1e-9) << i;
        EXPECT_EQ(views().array[0].extent3D[0].x, c.box0x);
        EXPECT_EQ(views().array[0].extent3D[1].y, c.box1y);
        // The measured box replaces the box of every view here, not just the first: this one goes
        // from 0 to -7.
        EXPECT_EQ(views().array[1].extent3D[0].x, c.measured ? -7 : 0);
        expectMatrix(views().array[0].matrix, kIdentity);
        C_EndPic(h_);
        C_BeginPic(h_, "views");
        // Views stay from picture to picture; the next case starts afresh.
        e_->views.count = 0;
    }
    // Cleared by hand because they were set by hand, before TearDown ends the last picture.
    e_->flags3D.content3D = 0;
    e_->flags3D.objectFlags = 0;
}

TEST_F(ViewFittingTest, ALineIsDrawnThroughEachShownViewIntoItsFittedViewport) {
    describeActive({0, 0, 0, 100, 100, 0});
    describeDrawing(1, {0, 0, 0, 20, 10, 0}, {0, 0, 100, 100});
    describeDrawing(2, {0, 0, 0, 20, 10, 0}, {0, 0, 50, 100});
    describeDrawing(3, {0, 0, 0, 20, 10, 0}, {0, 0, 100, 100});
    setStatus(1, 1);
    setStatus(2, 1);
    // Comes before the body begins, so the fitting at that point finds 3D content, here through
    // the producer's call instead of a flag set by the test.
    C_Init3D(h_);
    C_BeginPicBody(h_);
    ASSERT_EQ(views().count, 3) << "the producer's own views: no default view";

    markDriver();
    C_Line3D(h_, 2, vdc({0, 0, 0, 20, 10, 0}).data());
    const std::vector<DriverElement> lines = received([](int32_t c) { return c == 0x401; });
    ASSERT_EQ(lines.size(), 2u) << "view 3 is not shown";
    struct Fit {
        double sx, sy, x0, y0;
    };
    // The extent, 20.4 by 10.2 from (-0.2, -0.1), into (0, 25)-(100, 75)
    // and into (0, 37.5)-(50, 62.5).
    const Fit fits[2] = {{100 / 20.4, 50 / 10.2, 0, 25}, {50 / 20.4, 25 / 10.2, 0, 37.5}};
    const size_t pointAt[4] = {0, 8, 24, 32};
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v + 1);
        const Fit &f = fits[v];
        // In the first view tx is about 0.98 and the far end's x is 20 * 4.902 + 0.98, about
        // 99.02: the line stops just short of the viewport's edges, because the extent is 1%
        // larger than the box on each side.
        const double tx = f.x0 + 0.2 * f.sx, ty = f.y0 + 0.1 * f.sy;
        const double expected[4] = {tx, ty, 20 * f.sx + tx, 10 * f.sy + ty};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(lines[v].operands, pointAt[i]), expected[i], 1e-9) << i;
    }
}

TEST_F(ViewFittingTest, AViewWithoutABoxLeavesTheVdcExtentAsItWas) {
    struct Case {
        const char *what;
        bool active;
        std::array<double, 6> box;
    };
    const Case cases[] = {
        {"the producer's default view", false, {0, 0, 0, 0, 0, 0}},
        {"an active view of no height", true, {0, 5, 0, 100, 5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case and unlike either case's box, so that the extent found at the
        // end can be traced to this call.
        CSetVDCExtent(h_, vdc({0, 0, 500, 400}).data());
        if (c.active) describeActive(c.box);
        C_Init3D(h_);
        markDriver();
        C_BeginPicBody(h_);
        if (!c.active) {
            // The producer describes and shows a view of its own, with no box.
            ASSERT_EQ(views().count, 1);
            EXPECT_EQ(views().array[0].identifier, 0u);
            EXPECT_EQ(views().array[0].status, 1);
        }
        const auto extents = declared(0x206);
        ASSERT_FALSE(extents.empty());
        const std::array<double, 4> kept = {0, 0, 500, 400};
        // Compared exactly and not within a tolerance: the extent has to be passed on untouched,
        // not worked out again.
        EXPECT_EQ(extents.back(), kept);
        EXPECT_EQ(e_->vdcExtent[1].x, 500);
        C_EndPic(h_);
        C_BeginPic(h_, "views");
        // Views outlast a picture, so the count and the active view are both cleared; otherwise
        // the next case would begin with this one's views.
        e_->views.count = 0;
        e_->views.activeValid = 0;
    }
}

}  // namespace
