/*
 * Brings a file into the states that stand in the way of a lease: mapped for writing, opened by a
 * writer, or owned by another user while CAP_LEASE is lowered. The mapping and the lowered
 * capability last as long as their objects, whereas the writer's open is a single attempt.
 * Capabilities belong to a thread, so an object that lowered one must be destroyed on the thread
 * that made it.
 */
#include "Leases-posix.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

[[noreturn]] void Raise(const std::string& AWhat) {
  throw std::runtime_error(AWhat + ": errno " + std::to_string(errno));
}

// The calling thread's CAP_LEASE in its effective set, raised or lowered (it stays permitted).
bool SetLeaseCapability(bool ARaised) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // The sets come as 32-bit words: CAP_LEASE is 28, so this is bit 28 of word 0.
  const unsigned bit = 1u << (CAP_LEASE % 32);
  if (!(data[CAP_LEASE / 32].permitted & bit)) return false;
  if (ARaised) {
    data[CAP_LEASE / 32].effective |= bit;
  } else {
    data[CAP_LEASE / 32].effective &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TWritableMapping::TWritableMapping(const std::filesystem::path& AFile)
    : FSize(std::filesystem::file_size(AFile)) {
  const int fd = ::open(AFile.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Raise("open " + AFile.string());
  FBytes = ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (FBytes == MAP_FAILED) Raise("mmap " + AFile.string());
}

TWritableMapping::~TWritableMapping() { ::munmap(FBytes, FSize); }

int WriterOpens(const std::filesystem::path& AFile) {
  const int fd = ::open(AFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

TUnleasableFile::TUnleasableFile(const std::filesystem::path& AFile) {
  if (::geteuid() != 0) return;
  if (::chown(AFile.c_str(), Nobody, Nobody) != 0) Raise("chown " + AFile.string());
  FLowered = SetLeaseCapability(false);
}

TUnleasableFile::~TUnleasableFile() {
  // Skipped when nothing was lowered, so the thread's capabilities are then left alone.
  if (FLowered) SetLeaseCapability(true);
}
