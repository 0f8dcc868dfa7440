// The attribute state a driver holds after a stream of elements: for each
// attribute element (classes 5 and 6 of the 2.0 codes), the operand bytes
// it received last.  Two streams leave the driver with the same attributes
// when these agree.  Header-only.
#ifndef TWEM_TESTS_SUPPORT_DRIVER_ATTRIBUTES_H
#define TWEM_TESTS_SUPPORT_DRIVER_ATTRIBUTES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "support/recording_driver.h"

namespace twem_test {

using DriverAttributes = std::map<int32_t, std::vector<uint8_t>>;

inline bool isAttributeCode(int32_t code) { return (code >> 8) == 5 || (code >> 8) == 6; }

// Folds the attribute elements of the writes from number `from` on into
// `state`.
inline DriverAttributes foldAttributes(const std::vector<DriverOp> &writes, size_t from = 0,
                                       DriverAttributes state = {}) {
    for (const DriverElement &element : driverElements(writes, from))
        if (isAttributeCode(element.code)) state[element.code] = element.operands;
    return state;
}

// Every attribute the driver held before holds the same bytes after.
inline ::testing::AssertionResult sameAttributesAsBefore(const DriverAttributes &before,
                                                         const DriverAttributes &after) {
    for (const auto &[code, operands] : before) {
        auto it = after.find(code);
        if (it == after.end()) return ::testing::AssertionFailure() << std::hex << "0x" << code << " is gone";
        if (it->second != operands)
            return ::testing::AssertionFailure() << std::hex << "0x" << code << " holds other bytes afterwards";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace twem_test

#endif
