/*
 * Folds whole 64-byte blocks into a four-word MD5 state, with the same calling contract as the MD4
 * transform. Each block goes through four rounds of sixteen steps, every step mixing one message
 * word and its own constant into one register. The block's starting state is then added back, and
 * the sum is the input to the next block, so blocks must arrive in message order.
 */
#include <bit>
#include <cstring>

#include "Transforms.h"

namespace {

inline std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline std::uint32_t Word(const std::uint8_t* p, int i) {
  std::uint32_t w;
  std::memcpy(&w, p + 4 * i, 4);
  // The message words are little-endian by definition; without the swap a big-endian host would
  // compute a different digest.
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

// Each step adds the message word and the constant first and the round function last, and
// each round function touches b, the word just computed, as late as it can: the chain through b
// is what bounds the speed. G is written as a sum of its two disjoint halves so that the half
// without b is added off that chain.
inline std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  // Selects bit by bit without a branch: where b is 1 the two d terms cancel and c remains, where
  // b is 0 only d remains.
  return d ^ (b & (c ^ d));
}
inline std::uint32_t H(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ (c ^ d); }
// Where a bit of d is 0 this gives the inverse of c, and where it is 1 it gives b ^ c.
inline std::uint32_t I(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return c ^ (b | ~d); }

} // namespace

// Unlike the MD4 step, this one adds b after the rotation, so the two macros can't be shared. The
// argument a is both read and written and must be a plain variable.
#define STEP(f, a, b, c, d, k, t, s)                                                               \
  a += Word(p, k) + t;                                                                             \
  a += f(b, c, d);                                                                                 \
  a = Rotl(a, s) + b

// Here d selects: b where its bit is 1, c where it is 0. The halves never set the same bit, so
// adding them one at a time carries nothing between them. With d = 0xF0, b = 0xAB and c = 0xCD
// they are 0x0D and 0xA0, together 0xAD.
#define STEP_G(a, b, c, d, k, t, s)                                                                \
  a += Word(p, k) + t;                                                                             \
  a += ~(d) & (c);                                                                                 \
  a += (d) & (b);                                                                                  \
  a = Rotl(a, s) + b

// ABlocks must hold ACount * 64 readable bytes. AState is read once at the start and written once
// at the end, with the running values kept in locals between blocks.
void Md5Transform(DigestState& AState, const std::uint8_t* ABlocks, std::size_t ACount) {
  std::uint32_t a = AState[0], b = AState[1], c = AState[2], d = AState[3];
  for (const std::uint8_t* p = ABlocks; ACount-- > 0; p += 64) {
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    STEP(F, a, b, c, d, 0, 0xD76AA478, 7);
    STEP(F, d, a, b, c, 1, 0xE8C7B756, 12);
    STEP(F, c, d, a, b, 2, 0x242070DB, 17);
    STEP(F, b, c, d, a, 3, 0xC1BDCEEE, 22);
    STEP(F, a, b, c, d, 4, 0xF57C0FAF, 7);
    STEP(F, d, a, b, c, 5, 0x4787C62A, 12);
    STEP(F, c, d, a, b, 6, 0xA8304613, 17);
    STEP(F, b, c, d, a, 7, 0xFD469501, 22);
    STEP(F, a, b, c, d, 8, 0x698098D8, 7);
    STEP(F, d, a, b, c, 9, 0x8B44F7AF, 12);
    STEP(F, c, d, a, b, 10, 0xFFFF5BB1, 17);
    STEP(F, b, c, d, a, 11, 0x895CD7BE, 22);
    STEP(F, a, b, c, d, 12, 0x6B901122, 7);
    STEP(F, d, a, b, c, 13, 0xFD987193, 12);
    STEP(F, c, d, a, b, 14, 0xA679438E, 17);
    STEP(F, b, c, d, a, 15, 0x49B40821, 22);

    // The word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, then 16 wraps to 0. Each
    // round thus uses all sixteen words once.
    STEP_G(a, b, c, d, 1, 0xF61E2562, 5);
    STEP_G(d, a, b, c, 6, 0xC040B340, 9);
    STEP_G(c, d, a, b, 11, 0x265E5A51, 14);
    STEP_G(b, c, d, a, 0, 0xE9B6C7AA, 20);
    STEP_G(a, b, c, d, 5, 0xD62F105D, 5);
    STEP_G(d, a, b, c, 10, 0x02441453, 9);
    STEP_G(c, d, a, b, 15, 0xD8A1E681, 14);
    STEP_G(b, c, d, a, 4, 0xE7D3FBC8, 20);
    STEP_G(a, b, c, d, 9, 0x21E1CDE6, 5);
    STEP_G(d, a, b, c, 14, 0xC33707D6, 9);
    STEP_G(c, d, a, b, 3, 0xF4D50D87, 14);
    STEP_G(b, c, d, a, 8, 0x455A14ED, 20);
    STEP_G(a, b, c, d, 13, 0xA9E3E905, 5);
    STEP_G(d, a, b, c, 2, 0xFCEFA3F8, 9);
    STEP_G(c, d, a, b, 7, 0x676F02D9, 14);
    STEP_G(b, c, d, a, 12, 0x8D2A4C8A, 20);

    // The index starts at 5 and advances by 3 modulo 16, so 14 is followed by 1.
    STEP(H, a, b, c, d, 5, 0xFFFA3942, 4);
    STEP(H, d, a, b, c, 8, 0x8771F681, 11);
    STEP(H, c, d, a, b, 11, 0x6D9D6122, 16);
    STEP(H, b, c, d, a, 14, 0xFDE5380C, 23);
    STEP(H, a, b, c, d, 1, 0xA4BEEA44, 4);
    STEP(H, d, a, b, c, 4, 0x4BDECFA9, 11);
    STEP(H, c, d, a, b, 7, 0xF6BB4B60, 16);
    STEP(H, b, c, d, a, 10, 0xBEBFBC70, 23);
    STEP(H, a, b, c, d, 13, 0x289B7EC6, 4);
    STEP(H, d, a, b, c, 0, 0xEAA127FA, 11);
    STEP(H, c, d, a, b, 3, 0xD4EF3085, 16);
    STEP(H, b, c, d, a, 6, 0x04881D05, 23);
    STEP(H, a, b, c, d, 9, 0xD9D4D039, 4);
    STEP(H, d, a, b, c, 12, 0xE6DB99E5, 11);
    STEP(H, c, d, a, b, 15, 0x1FA27CF8, 16);
    STEP(H, b, c, d, a, 2, 0xC4AC5665, 23);

    // The index starts at 0 and advances by 7 modulo 16, so 14 is followed by 5.
    STEP(I, a, b, c, d, 0, 0xF4292244, 6);
    STEP(I, d, a, b, c, 7, 0x432AFF97, 10);
    STEP(I, c, d, a, b, 14, 0xAB9423A7, 15);
    STEP(I, b, c, d, a, 5, 0xFC93A039, 21);
    STEP(I, a, b, c, d, 12, 0x655B59C3, 6);
    STEP(I, d, a, b, c, 3, 0x8F0CCC92, 10);
    STEP(I, c, d, a, b, 10, 0xFFEFF47D, 15);
    STEP(I, b, c, d, a, 1, 0x85845DD1, 21);
    STEP(I, a, b, c, d, 8, 0x6FA87E4F, 6);
    STEP(I, d, a, b, c, 15, 0xFE2CE6E0, 10);
    STEP(I, c, d, a, b, 6, 0xA3014314, 15);
    STEP(I, b, c, d, a, 13, 0x4E0811A1, 21);
    STEP(I, a, b, c, d, 4, 0xF7537E82, 6);
    STEP(I, d, a, b, c, 11, 0xBD3AF235, 10);
    STEP(I, c, d, a, b, 2, 0x2AD7D2BB, 15);
    STEP(I, b, c, d, a, 9, 0xEB86D391, 21);

    // Without adding the saved values the steps could be run backwards from the result, as each
    // one is invertible for a known block.
    a += aa, b += bb, c += cc, d += dd;
  }
  AState = {a, b, c, d};
}
