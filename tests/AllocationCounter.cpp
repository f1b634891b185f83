/*
 * Replaces the C allocation functions and the global operator new and delete, so that each heap
 * allocation passes through noteAllocation, which adds one to a thread-local tally while counting
 * is on for that thread. ScopedAllocationCount switches counting on for its lifetime, and count()
 * returns how far the tally grew since it was built. Under the thread or address sanitizer the
 * replacements are compiled out, the tally never moves, and available() reports false so that
 * tests can skip.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime provides its own malloc family, so the replacements below are left out of
// these builds.
#define ORVANE_COUNT_ALLOCATIONS 0
#else
#define ORVANE_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Both are thread-local, so allocations made by worker or timer threads never reach a count taken
// on the test's thread.
thread_local bool countingOnThisThread = false;
thread_local size_t allocationsOnThisThread = 0;

inline void noteAllocation() noexcept
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
}
} // namespace

#if ORVANE_COUNT_ALLOCATIONS

// The __libc_ names are glibc's own implementations, so forwarding to them cannot come back into
// these wrappers and count twice.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // A realloc counts as one allocation whatever it does, including shrinking a block.
    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    // Failure is reported through the return value rather than errno.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
}

// C++ allocations reach the counted malloc, so each is tallied exactly once; a zero-byte request
// becomes one byte so that a distinct pointer comes back.
void* operator new (size_t size)
{
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    return operator new (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

// Freeing is never counted.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }

#endif

namespace orvane::test
{

// The tally is never reset, so start records where it stands and count() subtracts it.
ScopedAllocationCount::ScopedAllocationCount() : start (allocationsOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    countingOnThisThread = false;
}

size_t ScopedAllocationCount::count() const
{
    return allocationsOnThisThread - start;
}

bool ScopedAllocationCount::available()
{
    return ORVANE_COUNT_ALLOCATIONS != 0;
}

} // namespace orvane::test
