#include "bytesearch.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace core {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// As the SSE2 loop below, 32 places at a time, on processors that have AVX2 (most of them).
// The place found, or nullptr with *from moved to where the places left to look at start.
__attribute__((target("avx2"))) const char *FindBytesWide(const char **from, const char *end, QByteArrayView needle)
{
    const qsizetype n = needle.size();
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    const char *p = *from;
    for (; p + n - 1 + 32 <= end; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + n - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(p + bit + 1, needle.data() + 1, size_t(n - 2)) == 0)
                return p + bit;
            mask &= mask - 1;
        }
    }
    *from = p;
    return nullptr;
}

bool HasWideCompares()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

// Candidates are the places where the needle's first and its last byte both stand, sixteen
// (or 32) positions at a time.
const char *FindBytes(const char *from, const char *end, QByteArrayView needle)
{
    const qsizetype n = needle.size();
#if defined(__x86_64__) || defined(__i386__)
    if (n >= 2 && HasWideCompares()) {
        if (const char *found = FindBytesWide(&from, end, needle))
            return found;
    }
#endif
#ifdef __SSE2__
    if (n >= 2) {
        const __m128i first = _mm_set1_epi8(needle.front());
        const __m128i last = _mm_set1_epi8(needle.back());
        const char *p = from;
        for (; p + n - 1 + 16 <= end; p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask) {
                const int bit = __builtin_ctz(mask);
                if (std::memcmp(p + bit + 1, needle.data() + 1, size_t(n - 2)) == 0)
                    return p + bit;
                mask &= mask - 1;
            }
        }
        from = p;
    }
#endif
    if (end - from < n)
        return nullptr;
    return static_cast<const char *>(memmem(from, size_t(end - from), needle.data(), size_t(n)));
}

qsizetype CountHighBytes(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    qsizetype count = 0;
#ifdef __SSE2__
    // Sixteen byte counters, each taking one more for every high byte, summed before any can
    // pass 255.
    const __m128i zero = _mm_setzero_si128();
    while (p + 16 <= end) {
        __m128i counters = zero;
        for (int round = 0; round < 255 && p + 16 <= end; ++round, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            counters = _mm_sub_epi8(counters, _mm_cmplt_epi8(block, zero));
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; p < end; ++p)
        count += static_cast<unsigned char>(*p) >> 7;
    return count;
}

} // namespace core
