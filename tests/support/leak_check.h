// A test fixture that fails a test whose code leaves blocks of the handle
// layer behind, and switches the allocation-failure seam off after each test.
#ifndef TWEM_TESTS_SUPPORT_LEAK_CHECK_H
#define TWEM_TESTS_SUPPORT_LEAK_CHECK_H

#include <gtest/gtest.h>

#include "twem/memory.h"

namespace twem_test {

template <typename Base = ::testing::Test>
class LeakChecked : public Base {
protected:
    void SetUp() override { live_ = twemLiveBlocks(); }
    void TearDown() override {
        twemFailAllocation(0);
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }
    uint32_t live_ = 0;
};

using LeakCheckedTest = LeakChecked<>;

}  // namespace twem_test

#endif
