// Throughput of our MD5 and MD4 against OpenSSL's, in memory and through a file stream over a
// warm file of 1 GiB, with the ratios computed from the same run.
//
// hash-benchmark [--file=PATH] [Google Benchmark flags]
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "FileStream.h"
#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "Transforms.h"

namespace {

// Divisible by 8, by the 64-byte block and into FileSize, so the fill, the transform's block count
// and the 16 writes that make the file come out even with no tail to handle.
constexpr std::int64_t MemorySize = 64 << 20;
constexpr std::int64_t FileSize = std::int64_t(1) << 30;
// Reads of the OpenSSL file runs: the size our digest reads in, so both see the same calls.
constexpr std::size_t ReadSize = 256 * 1024;

// Replaced by --file= in main before PrepareFile runs; both file benchmarks open the same path.
std::string FilePath = "hash-benchmark-1GiB.bin";

// Built on first use and then shared. The fixed seed gives the same bytes in each process, so a
// file kept from an earlier run still matches the pattern.
const TBytes& Data() {
  static const TBytes data = [] {
    TBytes bytes(MemorySize);
    std::mt19937_64 random(20240607);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
  }();
  return data;
}

// Allocated once and never deleted, so it outlives the benchmarks. Writing leaves the position at
// the end; readers have to give a start position.
TMemoryStream& MemoryData() {
  static TMemoryStream* stream = [] {
    auto* s = new TMemoryStream;
    s->WriteBuffer(Data().data(), std::int64_t(Data().size()));
    return s;
  }();
  return *stream;
}

// Made once (the 64 MiB pattern repeated), then read whole so the timed runs find it cached.
void PrepareFile() {
  std::error_code error;
  // On failure file_size returns the largest uintmax_t, so a missing file is written like one of
  // the wrong size. A file of the right size is kept without a look at its contents.
  if (std::filesystem::file_size(FilePath, error) != std::uintmax_t(FileSize) || error) {
    std::ofstream out(FilePath, std::ios::binary | std::ios::trunc);
    for (std::int64_t done = 0; done < FileSize; done += MemorySize)
      out.write(reinterpret_cast<const char*>(Data().data()), MemorySize);
    // The stream keeps its error state: once a write fails the later ones do nothing, and this one
    // test still sees it.
    if (!out) throw std::runtime_error("cannot write " + FilePath);
  }
  std::vector<char> buffer(ReadSize);
  const int fd = ::open(FilePath.c_str(), O_RDONLY);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

// Measures the bare block function: 67108864 / 64 = 1048576 blocks a pass, without padding or a
// final step. The state runs on from pass to pass, so it ends as no digest of the buffer. MD4 and
// MD5 start from the same four words, hence one initialiser for both.
void OursTransform(benchmark::State& AState, bool AMd5) {
  DigestState state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  for (auto _ : AState) {
    (AMd5 ? Md5Transform : Md4Transform)(state, Data().data(), Data().size() / 64);
    benchmark::DoNotOptimize(state);
  }
  // This total becomes the bytes_per_second counter that TCollectingReporter reads; a benchmark
  // that leaves it out would make the reporter's at() throw.
  AState.SetBytesProcessed(AState.iterations() * MemorySize);
}

void OursMemoryStream(benchmark::State& AState, const TIdHashClass* AClass) {
  const auto hash = AClass->Create();
  // Start 0 rewinds the shared stream, which each pass leaves at its end; size -1 means up to the
  // end.
  for (auto _ : AState)
    benchmark::DoNotOptimize(hash->HashStream(MemoryData(), 0, -1));
  AState.SetBytesProcessed(AState.iterations() * MemorySize);
}

void OursFileStream(benchmark::State& AState, const TIdHashClass* AClass) {
  const auto hash = AClass->Create();
  for (auto _ : AState) {
    // Opened anew in each pass, so the open is timed here as it is in the OpenSSL file run, and
    // the digest starts at the first byte.
    TFileStream stream(FromUtf8(FilePath));
    benchmark::DoNotOptimize(hash->HashStream(stream));
  }
  AState.SetBytesProcessed(AState.iterations() * FileSize);
}

// The functions are template arguments, so one body serves both digests, and the static members
// can be registered as plain functions.
template <class Context, int (*Init)(Context*), int (*Update)(Context*, const void*, std::size_t),
          int (*Final)(unsigned char*, Context*)>
struct TOpenSsl {
  static void Memory(benchmark::State& AState) {
    unsigned char digest[16];
    for (auto _ : AState) {
      Context context;
      Init(&context);
      Update(&context, Data().data(), Data().size());
      Final(digest, &context);
      benchmark::DoNotOptimize(digest);
    }
    AState.SetBytesProcessed(AState.iterations() * MemorySize);
  }

  static void File(benchmark::State& AState) {
    std::vector<unsigned char> buffer(ReadSize);
    unsigned char digest[16];
    for (auto _ : AState) {
      const int fd = ::open(FilePath.c_str(), O_RDONLY);
      Context context;
      Init(&context);
      // A read may return fewer bytes than asked for, so only n bytes are hashed; 0 at the end of
      // the file stops the loop.
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        Update(&context, buffer.data(), std::size_t(n));
      Final(digest, &context);
      ::close(fd);
      benchmark::DoNotOptimize(digest);
    }
    AState.SetBytesProcessed(AState.iterations() * FileSize);
  }
};

using TOpenSslMd5 = TOpenSsl<MD5_CTX, MD5_Init, MD5_Update, MD5_Final>;
using TOpenSslMd4 = TOpenSsl<MD4_CTX, MD4_Init, MD4_Update, MD4_Final>;

// Keeps the median of each benchmark's repetitions, in bytes per second.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
  // Keyed by the name given at registration, such as "MD5/ours/transform", without the suffixes
  // for repetitions or iterations. PrintRatios builds the same keys, so a name has to change in
  // both places.
  std::map<std::string, double> FMedians;

  void ReportRuns(const std::vector<Run>& ARuns) override {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run& run : ARuns) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        FMedians[run.run_name.function_name] = run.counters.at("bytes_per_second");
    }
  }
};

void Register() {
  constexpr int MemoryRepetitions = 9;
  constexpr int FileRepetitions = 5;
  const auto memory = [](benchmark::internal::Benchmark* ABenchmark) {
    ABenchmark->Repetitions(MemoryRepetitions)
        ->ReportAggregatesOnly()
        ->Unit(benchmark::kMillisecond);
  };
  const auto file = [](benchmark::internal::Benchmark* ABenchmark) {
    // One iteration is a full pass over the 1 GiB file; fixing it keeps the library from choosing
    // a count of its own, as it does for the memory runs.
    ABenchmark->Repetitions(FileRepetitions)
        ->ReportAggregatesOnly()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  };
  for (const bool md5 : {true, false}) {
    const std::string name = md5 ? "MD5" : "MD4";
    const TIdHashClass* hashClass =
        md5 ? &TIdHashMessageDigest5::ClassType : &TIdHashMessageDigest4::ClassType;
    memory(benchmark::RegisterBenchmark((name + "/openssl/memory").c_str(),
                                        md5 ? TOpenSslMd5::Memory : TOpenSslMd4::Memory));
    memory(benchmark::RegisterBenchmark((name + "/ours/transform").c_str(), OursTransform, md5));
    memory(benchmark::RegisterBenchmark((name + "/ours/TMemoryStream").c_str(), OursMemoryStream,
                                        hashClass));
    file(benchmark::RegisterBenchmark((name + "/openssl/file").c_str(),
                                      md5 ? TOpenSslMd5::File : TOpenSslMd4::File));
    file(benchmark::RegisterBenchmark((name + "/ours/TFileStream").c_str(), OursFileStream,
                                      hashClass));
  }
}

// A benchmark left out by a filter flag counts as speed 0, and its ratio is then 0, not a division
// by zero.
void PrintRatios(const std::map<std::string, double>& AMedians) {
  const auto speed = [&](const std::string& AName) {
    const auto found = AMedians.find(AName);
    return found == AMedians.end() ? 0.0 : found->second / 1e6;
  };
  std::printf("\n%-22s %10s  %-34s %7s  %s\n", "median of the runs", "MB/s", "against", "ratio",
              "target");
  for (const std::string name : {"MD5", "MD4"}) {
    struct TRow {
      std::string Ours, Reference;
      double Target, Floor;
    };
    // Target 0 prints the ratio without a verdict. Against 1.00 and 0.97, 680 to 700 MB/s gives
    // 0.971, "within the floor", and 670 to 700 gives 0.957, "MISSED". The verdict uses the
    // unrounded ratio: 0.9996 prints as 1.000x but is not "met".
    const TRow rows[] = {
        {"/ours/transform", "/openssl/memory", 1.00, 0.97},
        {"/ours/TMemoryStream", "/openssl/memory", 1.00, 0.97},
        {"/ours/TFileStream", "/openssl/file", 0.0, 0.0},
        {"/ours/TFileStream", "/ours/TMemoryStream", 0.95, 0.95},
    };
    std::printf("%-22s %10.1f\n", (name + "/openssl/memory").c_str(),
                speed(name + "/openssl/memory"));
    std::printf("%-22s %10.1f\n", (name + "/openssl/file").c_str(), speed(name + "/openssl/file"));
    for (const TRow& row : rows) {
      const double ours = speed(name + row.Ours), reference = speed(name + row.Reference);
      const double ratio = reference > 0 ? ours / reference : 0;
      std::string verdict;
      if (row.Target > 0) {
        char text[64];
        std::snprintf(text, sizeof text, ">= %.2f %s", row.Target,
                      ratio >= row.Target  ? "met"
                      : ratio >= row.Floor ? "within the floor"
                                           : "MISSED");
        verdict = text;
      }
      std::printf("%-22s %10.1f  %-34s %6.3fx  %s\n", (name + row.Ours).c_str(), ours,
                  (name + row.Reference).c_str(), ratio, verdict.c_str());
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Taken out before the library sees the arguments, since it would be reported as unrecognised
    // and end the program with 2.
    if (std::strncmp(argv[i], "--file=", 7) == 0)
      FilePath = argv[i] + 7;
    else
      args.push_back(argv[i]);
  }
  int count = int(args.size());
  // Removes the library's own flags from args and lowers count, so what is left after the program
  // name is unknown.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  std::fprintf(stderr, "preparing %s (1 GiB) and reading it into the page cache...\n",
               FilePath.c_str());
  PrepareFile();
  Register();
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The medians are complete only after the runs have returned. A missed target is just printed;
  // the exit code stays 0.
  PrintRatios(reporter.FMedians);
  benchmark::Shutdown();
  return 0;
}
