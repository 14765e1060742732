/*
 * Reads the tests' print server from ZUR_TEST_CUPS, takes a job number out of a message that names
 * the queue, and polls the output folder until that job's PDF is complete. WaitForJobPdf looks in
 * the folder that TestCupsServer gives for the number JobNumber returns. It accepts a file only
 * when EndsAPdf finds the end mark and the size has held still between two polls. FreeLocalPort
 * stands apart and asks the kernel for an unused loopback port.
 */
#include "tests/support/cups.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

namespace testing_support {
namespace {

// True when the file's last kilobyte holds the end-of-file mark of a PDF.
bool EndsAPdf(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  // A file shorter than 1024 bytes cannot seek that far back, so it is read from its start
  // instead; a 300-byte file gives n = 300.
  if (!f || std::fseek(f.get(), -1024, SEEK_END) != 0) {
    if (!f || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
  }
  char tail[1025] = {};
  const size_t n = std::fread(tail, 1, 1024, f.get());
  return std::string(tail, n).find("%%EOF") != std::string::npos;
}

}  // namespace

std::optional<TestCups> TestCupsServer() {
  const char* value = std::getenv("ZUR_TEST_CUPS");
  if (value == nullptr) return std::nullopt;
  const std::string text(value);
  const size_t first = text.find(',');
  // Only the first two commas split the value, so any further commas stay in the folder. Without a
  // first comma, second stays npos and the value is refused.
  const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second == std::string::npos) return std::nullopt;
  TestCups cups{text.substr(0, first), text.substr(first + 1, second - first - 1),
                text.substr(second + 1)};
  // "h:1,q,/out" gives "h:1", "q" and "/out/", but "h:1,,/out" is refused for its empty queue.
  if (cups.server.empty() || cups.queue.empty() || cups.folder.empty()) return std::nullopt;
  if (cups.folder.back() != '/') cups.folder += '/';
  return cups;
}

long JobNumber(const std::string& message, const std::string& queue) {
  std::smatch m;
  // The first "<queue>-<digits>" in the message wins: queue "ZurPDF" and "request id is ZurPDF-12"
  // give 12.
  if (!std::regex_search(message, m, std::regex(queue + "-([0-9]+)"))) return -1;
  return std::stol(m[1]);
}

std::string WaitForJobPdf(const TestCups& cups, long job, int timeoutMs) {
  const std::string suffix = "-job_" + std::to_string(job) + ".pdf";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string found;
  // -1 never equals a real size, so a file first seen is accepted only on a later poll at the same
  // size.
  off_t lastSize = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    if (found.empty()) {
      // The folder is listed again on each round until a name matches. A folder that cannot be
      // opened just waits out the timeout.
      std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(cups.folder.c_str()), ::closedir);
      while (dir && (found.empty())) {
        dirent* e = ::readdir(dir.get());
        if (e == nullptr) break;
        const std::string name = e->d_name;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
          found = cups.folder + name;
        }
      }
    }
    if (!found.empty()) {
      // cups-pdf writes the file in place: it is done once it ends a PDF and stops growing.
      struct stat st;
      if (::stat(found.c_str(), &st) == 0 && st.st_size > 0 && st.st_size == lastSize &&
          EndsAPdf(found)) {
        return found;
      }
      // A failed stat resets the size, so the next round cannot count as unchanged.
      lastSize = ::stat(found.c_str(), &st) == 0 ? st.st_size : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A timeoutMs of 0 or less returns "" without looking at the folder.
  return {};
}

int FreeLocalPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back in network byte order.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace testing_support
