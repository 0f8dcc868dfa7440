// Forbidden pages and the fault catcher.

#include "support/guarded_memory.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace twem_test {

namespace {

// One buffer serves the whole process, so runs of faults must not nest or overlap on two threads.
sigjmp_buf faultReturn;

void onFault(int) {
    siglongjmp(faultReturn, 1);
}

size_t pageSize() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

// The extra page is the forbidden one: with 4096-byte pages, usablePages 1 maps 8192 bytes.
GuardedPages::GuardedPages(size_t usablePages) : bytes_((usablePages + 1) * pageSize()) {
    void *at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    // On failure base_ stays null, so ok() is false and the destructor unmaps nothing.
    if (mprotect(at, pageSize(), PROT_NONE) != 0) {
        munmap(at, bytes_);
        return;
    }
    base_ = at;
}

GuardedPages::~GuardedPages() {
    if (base_ != nullptr) munmap(base_, bytes_);
}

uint8_t *GuardedPages::afterForbidden() const {
    return static_cast<uint8_t *>(base_) + pageSize();
}

bool faults(const std::function<void()> &call) {
    struct sigaction caught {};
    caught.sa_handler = onFault;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_NODEFER;
    struct sigaction oldSegv {}, oldBus {};
    sigaction(SIGSEGV, &caught, &oldSegv);
    sigaction(SIGBUS, &caught, &oldBus);
    bool faulted = false;
    // Returns 0 when first reached and 1 when onFault jumps back; the non-zero second argument
    // makes the jump restore the signal mask too.
    if (sigsetjmp(faultReturn, 1) == 0) {
        call();
    } else {
        faulted = true;
    }
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    return faulted;
}

}  // namespace twem_test
