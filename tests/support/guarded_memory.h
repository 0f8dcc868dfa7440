// Memory that no code may touch, and a way to tell whether a call touched
// it: a page with every access forbidden, and a run of a call that turns a
// fault into a result instead of a crash.  Tests hand the page's address
// where code must decide from the address alone (a handle that is not a
// live handle, a pointer the handle layer did not give out) and must not
// read or write through it.
#ifndef TWEM_TESTS_SUPPORT_GUARDED_MEMORY_H
#define TWEM_TESTS_SUPPORT_GUARDED_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <functional>

namespace twem_test {

// A run of pages of which the first is forbidden: any read or write of it
// faults.  The rest is ordinary memory, zero-filled, so that an address
// just past the forbidden page has forbidden bytes right before it.
class GuardedPages {
public:
    explicit GuardedPages(size_t usablePages = 1);
    ~GuardedPages();
    GuardedPages(const GuardedPages &) = delete;
    GuardedPages &operator=(const GuardedPages &) = delete;

    bool ok() const { return base_ != nullptr; }
    // The first byte of the forbidden page.
    void *forbidden() const { return base_; }
    // The first byte after the forbidden page.
    uint8_t *afterForbidden() const;

private:
    void *base_ = nullptr;
    size_t bytes_ = 0;
};

// Runs call; true when it touched forbidden memory (the fault ends the call
// where it stood and the run goes on).  Only for calls into code that holds
// no lock of its own and leaves nothing to unwind.
bool faults(const std::function<void()> &call);

}  // namespace twem_test

#endif
