// Every form of the global operator new and delete, over two functions that the test
// program including this header (in one of its files) defines: TestAllocate, null when
// the memory cannot be had, and TestRelease. With every form replaced, memory of the
// test's allocator never meets a sanitizer's own.
#ifndef QELERROR_TESTS_REPLACED_NEW_H
#define QELERROR_TESTS_REPLACED_NEW_H

#include <cstddef>
#include <new>

void* TestAllocate(size_t size) noexcept;
void TestRelease(void* p) noexcept;

void* operator new(size_t size) {
    void* p = TestAllocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) {
    void* p = TestAllocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return TestAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return TestAllocate(size); }
void operator delete(void* p) noexcept { TestRelease(p); }
void operator delete[](void* p) noexcept { TestRelease(p); }
void operator delete(void* p, size_t) noexcept { TestRelease(p); }
void operator delete[](void* p, size_t) noexcept { TestRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { TestRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { TestRelease(p); }

#endif
