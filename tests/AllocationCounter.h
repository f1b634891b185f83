#pragma once

#include <cstddef>

namespace orvane::test
{

/** Counts heap allocations made by the calling thread while an instance lives. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    size_t count() const;

    /** False in builds whose sanitizer owns the allocator; counts are then always 0. */
    static bool available();

private:
    size_t start;
};

} // namespace orvane::test
