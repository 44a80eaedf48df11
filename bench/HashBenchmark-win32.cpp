// Throughput of our MD5 and MD4 in memory, as a Windows build runs them. Prints one line per
// measurement: "<name> <MB/s>", the median of the repetitions, timed in the thread's CPU time
// (user and kernel) so that other programs on the machine do not count.
//
// hash-benchmark-win [REPETITIONS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include <windows.h>

#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "Transforms.h"

namespace {

constexpr std::int64_t MemorySize = 64 << 20;
// Each repetition runs whole passes over the buffer for at least this long: Wine's thread
// times may tick in steps of several milliseconds.
constexpr double RepetitionSeconds = 1.0;

double ThreadSeconds() {
  FILETIME creation, exit, kernel, user;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  const auto ticks = [](const FILETIME& ATime) {
    return (std::uint64_t(ATime.dwHighDateTime) << 32) | ATime.dwLowDateTime;
  };
  return double(ticks(kernel) + ticks(user)) * 100e-9;
}

double MedianSpeed(int ARepetitions, const std::function<void()>& APass) {
  APass();
  std::vector<double> speeds;
  for (int r = 0; r < ARepetitions; ++r) {
    const double start = ThreadSeconds();
    double elapsed = 0;
    std::int64_t passes = 0;
    for (; elapsed < RepetitionSeconds; elapsed = ThreadSeconds() - start, ++passes)
      APass();
    speeds.push_back(double(MemorySize) * double(passes) / elapsed / 1e6);
  }
  std::sort(speeds.begin(), speeds.end());
  return speeds[speeds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TBytes data(MemorySize);
  std::mt19937_64 random(20240607);
  for (std::size_t i = 0; i < data.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(&data[i], &word, 8);
  }
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), MemorySize);

  std::printf("# %d-bit build, median of %d repetitions of at least %.1f s over %lld MiB\n",
              int(sizeof(void*) * 8), repetitions, RepetitionSeconds, MemorySize >> 20);
  for (const bool md5 : {true, false}) {
    const char* name = md5 ? "MD5" : "MD4";
    const auto transform = md5 ? Md5Transform : Md4Transform;
    DigestState state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    const double raw = MedianSpeed(repetitions, [&] {
      transform(state, data.data(), data.size() / TIdHashMessageDigest::BlockSize);
    });
    const auto hash =
        (md5 ? TIdHashMessageDigest5::ClassType : TIdHashMessageDigest4::ClassType).Create();
    TBytes digest;
    const double streamed =
        MedianSpeed(repetitions, [&] { digest = hash->HashStream(stream, 0, -1); });
    // Printed so the work cannot be optimised away, and as a check on the build.
    std::printf("%s/ours/transform %.1f\n%s/ours/TMemoryStream %.1f\n", name, raw, name, streamed);
    std::printf("# %s of the buffer: %02X%02X%02X%02X..., state %08X\n", name, digest[0], digest[1],
                digest[2], digest[3], state[0]);
  }
  return 0;
}
