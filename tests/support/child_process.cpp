/*
 * Starts a program with a pipe feeding its standard input and, optionally, its standard output
 * sent to a file, then follows it by polling. Running reaps the child without blocking and keeps
 * its exit code. Wait calls Running every 5 ms until a deadline and kills the child once that
 * passes. The destructor closes the input first, then waits. The FIFO and file helpers also poll
 * every 5 ms until they succeed or time out.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program; only the copy that dup2 places on
  // descriptor 0 survives execv.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  // In the child, a failed execv ends in _exit(127), so the child never goes on into the test
  // code.
  if (pid_ == 0) {
    ::dup2(fds[0], 0);
    if (!outputPath.empty()) {
      int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) ::dup2(out, 1);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  // The parent keeps only the write end, so the child reads end of file once CloseInput closes it.
  input_ = fds[1];
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  started_ = true;
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (Wait(10000) == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  // When the child has ended, pid_ becomes -1, so later calls return false at once and Wait
  // returns the stored code.
  if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  pid_ = -1;
  return false;
}

int ChildProcess::Wait(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exitCode_;
}

int OpenFifoForWriting(const std::string& path, ChildProcess& reader, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Without a reader yet, a non-blocking open fails with ENXIO instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      // Clearing O_NONBLOCK makes later writes block when the pipe is full.
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
      }
      return fd;
    }
    if (errno != ENXIO || !reader.Running() || std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  struct stat info {};
  while (::stat(path.c_str(), &info) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
