/*
 * Folds whole 64-byte blocks into a four-word MD4 state. Each block goes through three rounds of
 * sixteen steps that take its words through Word, and the outcome is added to the state the block
 * began with. The caller supplies the starting state, the padding and the length, since nothing
 * here handles a partial block.
 */
#include <bit>
#include <cstring>

#include "Transforms.h"

namespace {

// s must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined; the steps pass 3
// to 19.
inline std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline std::uint32_t Word(const std::uint8_t* p, int i) {
  std::uint32_t w;
  // Copying lets p have any alignment. Words are little-endian, so bytes 01 02 03 04 must give
  // 0x04030201 on every host, hence the swap below.
  std::memcpy(&w, p + 4 * i, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

// RFC 1320's round functions in forms that touch b, the word just computed, as late as they
// can: the chain through b is what bounds the speed. G, the majority, is the sum of its two
// disjoint halves, (c & d) and b & (c ^ d), so the half without b is added off that chain.
inline std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return d ^ (b & (c ^ d));
}
inline std::uint32_t H(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ (c ^ d); }

constexpr std::uint32_t Round2 = 0x5A827999;
constexpr std::uint32_t Round3 = 0x6ED9EBA1;

} // namespace

// Takes p from the loop around it and expands to two statements, so it can't serve as the body of
// an unbraced if.
#define STEP(f, a, b, c, d, k, t, s)                                                               \
  a += Word(p, k) + t;                                                                             \
  a = Rotl(a + f(b, c, d), s)

#define STEP_G(a, b, c, d, k, s)                                                                   \
  a += Word(p, k) + Round2;                                                                        \
  a += (c) & (d);                                                                                  \
  a = Rotl(a + ((b) & ((c) ^ (d))), s)

void Md4Transform(DigestState& AState, const std::uint8_t* ABlocks, std::size_t ACount) {
  std::uint32_t a = AState[0], b = AState[1], c = AState[2], d = AState[3];
  // The count is tested before it is decremented, so 0 blocks leave the state as it was.
  for (const std::uint8_t* p = ABlocks; ACount-- > 0; p += 64) {
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    // The registers change roles from line to line: a, d, c and b are rewritten in turn, each from
    // the three before it, so the lines can't be reordered.
    STEP(F, a, b, c, d, 0, 0, 3);
    STEP(F, d, a, b, c, 1, 0, 7);
    STEP(F, c, d, a, b, 2, 0, 11);
    STEP(F, b, c, d, a, 3, 0, 19);
    STEP(F, a, b, c, d, 4, 0, 3);
    STEP(F, d, a, b, c, 5, 0, 7);
    STEP(F, c, d, a, b, 6, 0, 11);
    STEP(F, b, c, d, a, 7, 0, 19);
    STEP(F, a, b, c, d, 8, 0, 3);
    STEP(F, d, a, b, c, 9, 0, 7);
    STEP(F, c, d, a, b, 10, 0, 11);
    STEP(F, b, c, d, a, 11, 0, 19);
    STEP(F, a, b, c, d, 12, 0, 3);
    STEP(F, d, a, b, c, 13, 0, 7);
    STEP(F, c, d, a, b, 14, 0, 11);
    STEP(F, b, c, d, a, 15, 0, 19);

    STEP_G(a, b, c, d, 0, 3);
    STEP_G(d, a, b, c, 4, 5);
    STEP_G(c, d, a, b, 8, 9);
    STEP_G(b, c, d, a, 12, 13);
    STEP_G(a, b, c, d, 1, 3);
    STEP_G(d, a, b, c, 5, 5);
    STEP_G(c, d, a, b, 9, 9);
    STEP_G(b, c, d, a, 13, 13);
    STEP_G(a, b, c, d, 2, 3);
    STEP_G(d, a, b, c, 6, 5);
    STEP_G(c, d, a, b, 10, 9);
    STEP_G(b, c, d, a, 14, 13);
    STEP_G(a, b, c, d, 3, 3);
    STEP_G(d, a, b, c, 7, 5);
    STEP_G(c, d, a, b, 11, 9);
    STEP_G(b, c, d, a, 15, 13);

    STEP(H, a, b, c, d, 0, Round3, 3);
    STEP(H, d, a, b, c, 8, Round3, 9);
    STEP(H, c, d, a, b, 4, Round3, 11);
    STEP(H, b, c, d, a, 12, Round3, 15);
    STEP(H, a, b, c, d, 2, Round3, 3);
    STEP(H, d, a, b, c, 10, Round3, 9);
    STEP(H, c, d, a, b, 6, Round3, 11);
    STEP(H, b, c, d, a, 14, Round3, 15);
    STEP(H, a, b, c, d, 1, Round3, 3);
    STEP(H, d, a, b, c, 9, Round3, 9);
    STEP(H, c, d, a, b, 5, Round3, 11);
    STEP(H, b, c, d, a, 13, Round3, 15);
    STEP(H, a, b, c, d, 3, Round3, 3);
    STEP(H, d, a, b, c, 11, Round3, 9);
    STEP(H, c, d, a, b, 7, Round3, 11);
    STEP(H, b, c, d, a, 15, Round3, 15);

    // Unsigned addition wraps modulo 2^32, as the digest requires.
    a += aa, b += bb, c += cc, d += dd;
  }
  AState = {a, b, c, d};
}
