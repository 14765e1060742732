#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kOld = "the old file, which must survive a failed write\r\n";

// The names in a folder.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask until destroyed.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Lets the process write files of at most `bytes` until destroyed: a longer write
// fails with EFBIG, as a write to a full disk fails with ENOSPC.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  sighandler_t oldSignal_ = SIG_DFL;
};

TEST(AtomicFile, ReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir / "letters.pdf";
  WriteFile(path, kOld);
  // A reader that opened the old file keeps reading the old file to its end: the new
  // one takes the name, it is not written into the old one.
  const int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  for (const std::string& bytes : {std::string("new"), std::string(3 << 20, 'x'), std::string()}) {
    std::string reason;
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes, reason)) << reason;
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"letters.pdf"});
  }

  std::string seen(kOld.size() + 10, '\0');
  const ssize_t got = ::read(reader, seen.data(), seen.size());
  ::close(reader);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<size_t>(got));
  EXPECT_EQ(seen, kOld);
}

TEST(AtomicFile, StreamIsCommittedOnlyOnRequest) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  WriteFile(path, kOld);
  {
    platform::AtomicFile file;
    std::string reason;
    std::FILE* out = file.Open(path, reason);
    ASSERT_NE(out, nullptr) << reason;
    ASSERT_GE(std::fputs("half a page", out), 0);
    // Not committed: the old file stays and the temporary one goes.
  }
  EXPECT_EQ(ReadFile(path), kOld);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});

  platform::AtomicFile file;
  std::string reason;
  std::FILE* out = file.Open(path, reason);
  ASSERT_NE(out, nullptr) << reason;
  ASSERT_GE(std::fputs("a whole page", out), 0);
  EXPECT_EQ(ReadFile(path), kOld);  // nothing shows before the commit
  ASSERT_TRUE(file.Commit(reason)) << reason;
  EXPECT_EQ(ReadFile(path), "a whole page");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});
  EXPECT_FALSE(file.Commit(reason));  // once only
  EXPECT_FALSE(reason.empty());
}

// Each way a write can fail leaves the old file byte for byte and no temporary file.
TEST(AtomicFile, FailureLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "data.csv";

  struct Case {
    const char* name;
    std::string target;
    std::string bytes;
    rlim_t sizeLimit;  // 0: none
  };
  const Case cases[] = {
      {"a folder that does not exist", dir / "missing/data.csv", "new", 0},
      {"a folder that is a file", dir / "data.csv/data.csv", "new", 0},
      {"a target that is a folder", dir / "folder", "new", 0},
      // Smaller than the stream's buffer: the failure comes at the commit's flush.
      {"a full disk at the commit", path, std::string(64 << 10, 'n'), 4096},
      // Larger than the stream's buffer: the failure comes while writing.
      {"a full disk while writing", path, std::string(3 << 20, 'n'), 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, kOld);
    WriteFile(dir / "folder/inside", kOld);
    const std::set<std::string> before = Names(dir.path());
    std::string reason;
    bool ok;
    if (c.sizeLimit != 0) {
      ScopedFileSizeLimit limit(c.sizeLimit);
      ok = platform::WriteFileAtomically(c.target, c.bytes, reason);
    } else {
      ok = platform::WriteFileAtomically(c.target, c.bytes, reason);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(ReadFile(dir / "folder/inside"), kOld);
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(Names(dir / "folder"), std::set<std::string>{"inside"});
  }
}

// A folder the writer may not write in. Root may write anywhere, so as root the
// attempt runs in a child process that has given up root for "nobody".
TEST(AtomicFile, ReadOnlyFolderLeavesTheOldFile) {
  TempDir dir;
  const std::string folder = dir / "readonly";
  const std::string path = folder + "/data.csv";
  WriteFile(path, kOld);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // the file itself could be written

  const auto attempt = [&] {
    std::string reason;
    return !platform::WriteFileAtomically(path, "new", reason) && !reason.empty();
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(attempt());
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(attempt() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write succeeded or gave no reason";
  }
  EXPECT_EQ(ReadFile(path), kOld);
  EXPECT_EQ(Names(folder), std::set<std::string>{"data.csv"});
  ::chmod(folder.c_str(), 0755);  // so that the folder can be removed
}

// The temporary file's name cannot be guessed, so nobody can lay a file or a link in
// its place beforehand; names once used for it (target + ".tmp" + process id) are
// left alone.
TEST(AtomicFile, TemporaryNameIsNotPredictable) {
  TempDir dir;
  const std::string path = dir / "zurprint.pdf";
  const std::string pid = std::to_string(::getpid());
  const std::string victim = dir / "victim";
  WriteFile(victim, kOld);
  for (const std::string& guess : {std::string("zurprint.pdf.tmp"), "zurprint.pdf.tmp" + pid,
                                   "zurprint.pdf" + pid, std::string(".zurprint.pdf.tmp")}) {
    ASSERT_EQ(::symlink(victim.c_str(), (dir / guess).c_str()), 0) << guess;
  }
  const std::set<std::string> planted = Names(dir.path());

  platform::AtomicFile first;
  platform::AtomicFile second;
  std::string reason;
  ASSERT_NE(first.Open(path, reason), nullptr) << reason;
  ASSERT_NE(second.Open(path, reason), nullptr) << reason;
  std::set<std::string> temporary = Names(dir.path());
  for (const std::string& name : planted) temporary.erase(name);
  // Two writers of one target at once in one process: two different names, in the
  // target's own folder (so that the rename cannot cross file systems).
  EXPECT_EQ(temporary.size(), 2u);
  for (const std::string& name : temporary) {
    EXPECT_EQ(name.find(pid), std::string::npos) << name;
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  ASSERT_TRUE(first.Commit(reason)) << reason;
  ASSERT_TRUE(second.Commit(reason)) << reason;
  EXPECT_EQ(ReadFile(victim), kOld);
  std::set<std::string> after = planted;
  after.insert("zurprint.pdf");
  EXPECT_EQ(Names(dir.path()), after);
}

TEST(AtomicFile, NewFileModeFollowsTheUmask) {
  TempDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const std::string path = dir / ("new" + std::to_string(mask));
    std::string reason;
    {
      ScopedUmask umask(mask);
      ASSERT_TRUE(platform::WriteFileAtomically(path, "x", reason)) << reason;
    }
    EXPECT_EQ(ModeOf(path), 0666 & ~mask);
  }
}

}  // namespace
