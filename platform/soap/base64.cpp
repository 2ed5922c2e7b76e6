#include <bit>
#include <cstring>

#include "soap/xml.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TELOK_BASE64_AVX2 1
#endif

namespace soap {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: half the lookups of one table of single characters.
struct Base64Pairs {
    char pair[4096][2];
    constexpr Base64Pairs() : pair() {
        for (int i = 0; i < 4096; ++i) {
            pair[i][0] = kBase64[i >> 6];
            pair[i][1] = kBase64[i & 63];
        }
    }
};
constexpr Base64Pairs kPairs;

// Eight bytes from p, the first the most significant.
std::uint64_t loadBigEndian(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// The 8 characters of the top 48 bits of w.
void encodeSix(std::uint64_t w, char* o) {
    std::memcpy(o, kPairs.pair[w >> 52], 2);
    std::memcpy(o + 2, kPairs.pair[(w >> 40) & 0xFFF], 2);
    std::memcpy(o + 4, kPairs.pair[(w >> 28) & 0xFFF], 2);
    std::memcpy(o + 6, kPairs.pair[(w >> 16) & 0xFFF], 2);
}

#ifdef TELOK_BASE64_AVX2
// 24 bytes to 32 characters a step, all in registers: the 6-bit fields are moved into bytes by a
// shuffle and two multiplies, then each turned into its character by adding the offset of its
// range of the alphabet (A-Z, a-z, 0-9, '+', '/'), looked up by a second shuffle. Stops while at
// least 28 bytes remain, since the second 16-byte load starts 12 bytes in; returns the bytes done.
__attribute__((target("avx2"))) std::size_t encodeAvx2(const std::uint8_t* in, std::size_t n, char* out) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Offset by range: 0 a-z, 1..10 0-9, 11 '+', 12 '/', 13 A-Z.
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, //
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t i = 0;
    for (; i + 28 <= n; i += 24, out += 32) {
        const __m256i v =
            _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + i + 12),
                                                    reinterpret_cast<const __m128i*>(in + i)),
                                spread);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                              _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(hi, lo);
        __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        range = _mm256_or_si256(
            range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets), _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
    }
    return i;
}
#endif

} // namespace

namespace detail {

std::size_t encodeBase64Portable(const std::uint8_t* in, std::size_t n, char* out) {
    char* o = out;
    std::size_t i = 0;
    // Twelve bytes a step, as two overlapping 8-byte loads of which 6 bytes are used.
    for (; i + 14 <= n; i += 12, o += 16) {
        encodeSix(loadBigEndian(in + i), o);
        encodeSix(loadBigEndian(in + i + 6), o + 8);
    }
    for (; i + 2 < n; i += 3, o += 4) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(o, kPairs.pair[v >> 12], 2);
        std::memcpy(o + 2, kPairs.pair[v & 0xFFF], 2);
    }
    if (i < n) {
        const unsigned v = unsigned(in[i]) << 16 | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0u);
        o[0] = kBase64[v >> 18];
        o[1] = kBase64[(v >> 12) & 63];
        o[2] = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    return std::size_t(o - out);
}

} // namespace detail

std::size_t encodeBase64(const std::uint8_t* in, std::size_t n, char* out) {
    std::size_t done = 0;
#ifdef TELOK_BASE64_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) done = encodeAvx2(in, n, out);
#endif
    return done / 3 * 4 + detail::encodeBase64Portable(in + done, n - done, out + done / 3 * 4);
}

} // namespace soap
