#pragma once
// The module's record files made straight through the record manager, for tests and
// benchmarks that need them filled with records of their own. Header only: a program
// that includes it links the records library.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/path.h"
#include "recman/record_file.h"
#include "records/record_files.h"
#include "records/record_layouts.h"

namespace testing_support {

// Makes root + file.name + ".dat" from the file's creation spec (replacing a file
// that is there) and stores `count` records, record(0) .. record(count - 1), in one
// transaction, each padded with blanks to the record length. The first status that
// is not 0, or 0 when all is stored.
inline int16_t MakeModuleFile(const std::string& root, const records::RecordFileInfo& file,
                              size_t count, const std::function<std::string(size_t)>& record) {
  // A folder that cannot be made shows as the Create's own status just below.
  (void)platform::MakeDirectories(root + "DADES");
  const std::string path = platform::ResolvePath(root + std::string(file.name) + ".dat");
  int16_t status = recman::CreateRecordFile(path, records::CreationSpec(file), /*replace=*/true);
  recman::RecordFile data;
  if (status == 0) status = data.Open(path);
  if (status == 0) status = recman::BeginTransaction();
  for (size_t i = 0; status == 0 && i < count; ++i) {
    std::string r = record(i);
    r.resize(file.bufferSize, ' ');
    status = data.Insert(r);
  }
  if (status == 0) return recman::EndTransaction();
  // Already failing: the Abort (even when no transaction was begun) has nothing to add.
  (void)recman::AbortTransaction();
  return status;
}

// The same for records at hand.
inline int16_t MakeModuleFile(const std::string& root, const records::RecordFileInfo& file,
                              const std::vector<std::string>& recs) {
  return MakeModuleFile(root, file, recs.size(), [&](size_t i) { return recs[i]; });
}

}  // namespace testing_support
