#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kOutputBuffer = 1 << 20;

// Makes a rename in the folder durable; false when the folder cannot be flushed.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  ::close(fd);
  return ok;
}

}  // namespace

std::FILE* AtomicFile::Open(const std::string& path, std::string& reason) {
  Abandon();
  path_ = path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  temp_ = folder + "." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp_.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    temp_.clear();
    return nullptr;
  }
  // mkstemp makes the file 0600; a new file gets what the umask allows, as fopen does.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);  // a file left 0600 is still written whole
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    reason = std::strerror(errno);
    ::close(fd);
    Abandon();
    return nullptr;
  }
  buffer_.resize(kOutputBuffer);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  return file_;
}

bool AtomicFile::Commit(std::string& reason) {
  if (file_ == nullptr) {
    reason = "no file is being written";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
  int err = errno;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  file_ = nullptr;
  if (ok && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    reason = std::strerror(err);
    Abandon();
    return false;
  }
  temp_.clear();
  const size_t slash = path_.rfind('/');
  if (!SyncFolder(slash == std::string::npos ? "" : path_.substr(0, slash + 1))) {
    // The file is in place; only its survival of a power cut is in doubt.
    reason = std::string("the folder could not be flushed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void AtomicFile::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& reason) {
  AtomicFile file;
  std::FILE* out = file.Open(path, reason);
  if (out == nullptr) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    reason = std::strerror(errno);
    return false;
  }
  return file.Commit(reason);
}

}  // namespace platform
