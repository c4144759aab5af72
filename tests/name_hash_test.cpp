// The word-wise hashes of module names and business identifiers: read in aligned words
// from wherever the caller's text lies, each must give what the byte-wise form gives for
// the same bytes (the image's index is built with that one), and read nothing past the
// word that holds the text's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "support/hash.h"

namespace {

// Bytes of every kind a name may hold: ASCII, bytes above 0x7F (GBK, UTF-8), 0x01 and
// 0x80 (the zero-byte test's edges), 0xFF.
std::string NameOf(size_t length, unsigned salt) {
    static const unsigned char kBytes[] = {'a', 'Z', '_', '9', 0x80, 0xFF, 0x01, 0xC4, 0xE3, 0x7F, 0xB0, '.'};
    std::string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char>(kBytes[(i * 7 + salt) % sizeof kBytes]);
    return name;
}

void ExpectAsTheBytes(const char* name, const std::string& bytes) {
    const qel::NameKey key = qel::ModuleNameKey(name);
    EXPECT_EQ(qel::ModuleNameHash(bytes.data(), bytes.size()), key.hash);
    EXPECT_EQ(bytes.size(), key.length);
    EXPECT_EQ(qel::NameWord(bytes.data(), bytes.size(), 0), key.head);
}

TEST(ModuleNameHash, WordsReadAtEveryAlignmentGiveTheBytesHash) {
    // Each name at each of the 8 alignments, with other bytes after its NUL that must
    // not count.
    alignas(8) char buffer[64];
    for (size_t length = 0; length <= 40; ++length) {
        for (unsigned salt = 0; salt < 3; ++salt) {
            const std::string name = NameOf(length, salt);
            for (size_t align = 0; align < 8; ++align) {
                SCOPED_TRACE("length " + std::to_string(length) + ", alignment " + std::to_string(align));
                std::memset(buffer, salt == 0 ? 0xFF : 'x', sizeof buffer);
                std::memcpy(buffer + align, name.c_str(), length + 1);
                ExpectAsTheBytes(buffer + align, name);
            }
        }
    }
}

TEST(ModuleNameHash, NamesThatDifferAnywhereHashApart) {
    // Not a proof of spread: names one byte or one length apart, as module names are,
    // must not share a hash in a small set (the index would only probe, but a fault
    // that drops a word or the length shows here).
    std::vector<std::string> names = {"", "a", "aa", "a\x01", "mod", "mod1", "mod2", "module_a", "module_b",
                                      "module_ab", "module_aa", std::string(8, 'a'), std::string(9, 'a'),
                                      std::string(16, 'a'), std::string(17, 'a')};
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(qel::ModuleNameHash(names[i].data(), names[i].size()), qel::ModuleNameHash(names[j].data(), names[j].size()))
                << '"' << names[i] << "\" and \"" << names[j] << '"';
        }
    }
}

// Two pages, the second with no access at all: a name that ends at the first page's
// last byte must be read without touching the second.
class GuardedPage {
public:
    GuardedPage() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (base_ != nullptr && !VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old)) Release();
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* at = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
        if (base_ != nullptr && mprotect(base_ + page_, page_, PROT_NONE) != 0) Release();
#endif
    }
    ~GuardedPage() { Release(); }
    char* base() const { return base_; }
    // The first page's last byte, just before the one that may not be read.
    char* last() const { return base_ + page_ - 1; }

private:
    void Release() {
        if (base_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * page_);
#endif
        base_ = nullptr;
    }
    size_t page_ = 0;
    char* base_ = nullptr;
};

TEST(ModuleNameHash, ANameEndingAtAPagesEndIsReadWithinIt) {
    GuardedPage pages;
    ASSERT_NE(nullptr, pages.base());
    for (size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string name = NameOf(length, 1);
        char* at = pages.last() - length;  // the NUL on the page's last byte
        std::memcpy(at, name.c_str(), length + 1);
        ExpectAsTheBytes(at, name);
    }
}

// A business identifier's hash with its last word taken byte by byte.
uint64_t BusinessIdHashOfBytes(const std::string& id) {
    const size_t whole = id.size() & ~size_t{7};
    uint64_t tail = 0;
    for (size_t i = whole; i < id.size(); ++i) tail |= uint64_t{static_cast<unsigned char>(id[i])} << (8 * (i - whole));
    return qel::business_words::Hash(id.data(), id.size(), tail);
}

TEST(BusinessIdHash, WordsReadAtEveryAlignmentGiveTheBytesHash) {
    alignas(8) char buffer[64];
    for (size_t length = 0; length <= 40; ++length) {
        for (unsigned salt = 0; salt < 3; ++salt) {
            const std::string id = NameOf(length, salt);
            for (size_t align = 0; align < 8; ++align) {
                SCOPED_TRACE("length " + std::to_string(length) + ", alignment " + std::to_string(align));
                std::memset(buffer, salt == 0 ? 0xFF : 'x', sizeof buffer);  // bytes after it that must not count
                std::memcpy(buffer + align, id.data(), length);
                EXPECT_EQ(BusinessIdHashOfBytes(id), qel::BusinessIdHash(std::string_view(buffer + align, length)));
            }
        }
    }
}

TEST(BusinessIdHash, AnIdentifierEndingAtAPagesEndIsReadWithinIt) {
    GuardedPage pages;
    ASSERT_NE(nullptr, pages.base());
    for (size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string id = NameOf(length, 2);
        char* at = pages.last() + 1 - length;  // its last byte the page's last, no NUL after it
        std::memcpy(at, id.data(), length);
        EXPECT_EQ(BusinessIdHashOfBytes(id), qel::BusinessIdHash(std::string_view(at, length)));
    }
}

}  // namespace
