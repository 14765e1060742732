/*
 * Starts suite programs as child processes in the same terminal and waits for each one. RunProgram
 * checks the resolved path first, then Spawn builds argv and the changed environment, opens any
 * output file, forks and execs, and learns of a failed exec through a close-on-exec pipe. The
 * hooks stored by SetChildHooks run before every fork, and again after the child is reaped or the
 * fork fails.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/path.h"

extern char** environ;

namespace platform {
namespace {

// This process's environment with the changes applied ("NAME=VALUE" sets, "NAME"
// removes), built before the fork so that the child only has to exec.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  // An entry is dropped when any change has the same name, and only changes containing "=" are
  // added at the end. With TERM=xterm and LANG=ca in the environment and changes
  // {"TERM=dumb","LANG"}, the result is {"TERM=dumb"}.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    bool changed = false;
    for (const std::string& c : changes) changed = changed || nameOf(c) == nameOf(entry);
    if (!changed) env.push_back(entry);
  }
  for (const std::string& c : changes) {
    if (c.find('=') != std::string::npos) env.push_back(c);
  }
  return env;
}

void (*g_beforeChild)() = nullptr;
void (*g_afterChild)() = nullptr;

int WaitFor(pid_t pid) {
  int status = 0;
  // waitpid is retried when a signal interrupts it. A child that ends by a signal, rather than
  // exiting, gives kProgramKilled.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kProgramNotStarted;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return kProgramKilled;
}

// Exit code a child uses when exec fails, reported back through a pipe.
constexpr int kExecFailed = 127;

int Spawn(const std::string& path, const std::vector<std::string>& args, std::string* errorText,
          const std::string& outputPath, const std::vector<std::string>& environment) {
  // The argument and environment arrays are built before the fork, so the child only has to exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> envEntries = ChildEnvironment(environment);
  std::vector<char*> envp;
  for (const std::string& e : envEntries) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int outputFd = -1;
  if (!outputPath.empty()) {
    outputFd = ::open(ResolvePath(outputPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                      0666);
    if (outputFd < 0) {
      if (errorText) *errorText = std::strerror(errno);
      return kProgramNotStarted;
    }
  }
  // Both pipe ends close when exec succeeds, so the parent's read returns 0. Only a failed exec
  // sends its errno, which arrives as a read of exactly sizeof(int).
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (errorText) *errorText = std::strerror(errno);
    if (outputFd >= 0) ::close(outputFd);
    return kProgramNotStarted;
  }
  if (g_beforeChild) g_beforeChild();
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (outputFd >= 0) ::close(outputFd);
    if (g_afterChild) g_afterChild();
    if (errorText) *errorText = std::strerror(err);
    return kProgramNotStarted;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGPIPE, SIG_DFL);
    if (outputFd >= 0) {
      ::dup2(outputFd, STDOUT_FILENO);
      ::dup2(outputFd, STDERR_FILENO);
    }
    ::execve(path.c_str(), argv.data(), envp.data());
    int err = errno;
    ssize_t ignored = ::write(pipeFds[1], &err, sizeof err);
    (void)ignored;
    ::_exit(kExecFailed);
  }
  ::close(pipeFds[1]);
  if (outputFd >= 0) ::close(outputFd);
  // The parent closed its write end just above, so this read returns once the child has execed or
  // exited.
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(pipeFds[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  int rc = WaitFor(pid);
  if (g_afterChild) g_afterChild();
  // The child is reaped even after a failed exec, and its errno text then replaces exit code 127.
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    if (errorText) *errorText = std::strerror(childErr);
    return kProgramNotStarted;
  }
  return rc;
}

}  // namespace

int RunProgram(const std::string& suitePath, const std::vector<std::string>& args,
               std::string* errorText, const std::string& outputPath,
               const std::vector<std::string>& environment) {
  std::string path = ResolvePath(suitePath);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (errorText) *errorText = "not found";
    return kProgramNotStarted;
  }
  // A missing file and a non-executable file get separate error texts here, before anything is
  // forked.
  if (S_ISDIR(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    if (errorText) *errorText = "not executable";
    return kProgramNotStarted;
  }
  return Spawn(path, args, errorText, outputPath, environment);
}

int RunCommandLine(const std::string& commandLine) {
  return Spawn("/bin/sh", {"-c", commandLine}, nullptr, {}, {});
}

void SetChildHooks(void (*beforeChild)(), void (*afterChild)()) {
  g_beforeChild = beforeChild;
  g_afterChild = afterChild;
}

}  // namespace platform
