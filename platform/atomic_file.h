#pragma once
// Files replaced whole or not at all: written to a temporary file of a name no other
// process can predict (mkstemp) in the target's folder, flushed to the disk, renamed
// over the target, and the folder flushed so that the rename survives a crash. A
// reader sees the old file or the new one, never a part.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Without Commit the temporary file is removed and the target left as it was.
  ~AtomicFile() { Abandon(); }

  // Starts the temporary file for `path` (an operating-system path, already
  // resolved). The stream it returns belongs to this object; nullptr with reason set
  // when the folder cannot take a new file.
  [[nodiscard]] std::FILE* Open(const std::string& path, std::string& reason);
  // Flushes the temporary file, renames it over the target and flushes the folder.
  // False with reason set on any failure; the target is then left as it was.
  [[nodiscard]] bool Commit(std::string& reason);

 private:
  void Abandon();

  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
};

// Replaces the file at `path` (an operating-system path) with `bytes`, as above.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                                       std::string& reason);

}  // namespace platform
