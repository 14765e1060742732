#pragma once
// A typed handle over the record manager for the programs and tests that use it as a
// library (the data tool, benchmarks, fuzz targets, test fixtures): one open record
// file with its own position block and key buffer. Every call is one BTRCALL and
// returns its status (record_status.h); nothing is hidden or retried. The module's
// record access layer keeps calling BTRCALL itself, with the module's own buffers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "recman/record_file_spec.h"
#include "recman/record_manager.h"

namespace recman {

// What Stat tells of an open file: its description and how many records it holds.
struct FileStat {
  FileSpec spec;
  uint32_t recordCount = 0;
};

class RecordFile {
 public:
  RecordFile() = default;
  // Closes the file when it is still open (the status of that Close is dropped: a
  // handle going out of scope has no one left to tell).
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the file `name` (a path in the session's form) in kOpenNormal or
  // kOpenReadOnly mode. An empty name, or one longer than the 255-byte key buffer,
  // gives 11 without reaching the manager; a handle whose file is still open gives 1
  // (one whose file a Reset closed opens again).
  [[nodiscard]] int16_t Open(std::string_view name, int8_t mode = kOpenNormal);
  // Closes the file; 3 when none is open, 41 inside a transaction that wrote to it.
  [[nodiscard]] int16_t Close();
  // Whether the position block names an open file (as far as this handle knows).
  bool IsOpen() const { return open_; }

  // Inserts a record, which must be exactly the record length (else 22). The new
  // record becomes the current one in the order of keyNumber.
  [[nodiscard]] int16_t Insert(std::string_view record, int8_t keyNumber = 0);
  // Replaces the current record (exactly the record length), positioned in keyNumber.
  [[nodiscard]] int16_t Update(std::string_view record, int8_t keyNumber = 0);
  // Deletes the current record; Step goes on from where it stood.
  [[nodiscard]] int16_t Delete();

  // A keyed read: op is one of kOpGetEqual .. kOpGetLast (the lock bias allowed), in
  // the order of keyNumber, with `key` as the key value (padded with zero bytes to the
  // key's length; unused by First and Last). On success record holds the record and
  // KeyBuffer() the key value of the record found; on failure record is empty.
  [[nodiscard]] int16_t Get(uint16_t op, int8_t keyNumber, std::string_view key,
                            std::string& record);
  // The first (or last) record in keyNumber's order; 9 on an empty file.
  [[nodiscard]] int16_t First(std::string& record, int8_t keyNumber = 0) {
    return Get(kOpGetFirst, keyNumber, {}, record);
  }
  [[nodiscard]] int16_t Last(std::string& record, int8_t keyNumber = 0) {
    return Get(kOpGetLast, keyNumber, {}, record);
  }
  // Get Next (forward) or Get Previous from the current position in keyNumber's
  // order; 9 past the end, position kept.
  [[nodiscard]] int16_t Step(bool forward, std::string& record, int8_t keyNumber = 0);
  [[nodiscard]] int16_t Next(std::string& record, int8_t keyNumber = 0) {
    return Step(true, record, keyNumber);
  }

  // The description and record count (Stat).
  [[nodiscard]] int16_t Stat(FileStat& stat);
  // The current record's position (Get Position); 8 when there is none.
  [[nodiscard]] int16_t Position(uint32_t& pos);
  // The record at a position (Get Direct), which becomes current in keyNumber's order;
  // 43 when there is none.
  [[nodiscard]] int16_t GetDirect(uint32_t pos, std::string& record, int8_t keyNumber = 0);

  // The key buffer as the last read or insert left it: the key value of the record
  // found at its start (the key's length), zero bytes after it.
  std::string_view KeyBuffer() const {
    return {reinterpret_cast<const char*>(key_.data()), key_.size()};
  }
  // The raw position block, for callers that must also reach the file by BTRCALL.
  uint8_t* PositionBlock() { return block_.data(); }

 private:
  int16_t Read(uint16_t op, int8_t keyNumber, std::string& record);

  std::array<uint8_t, kPositionBlockSize> block_{};
  std::array<uint8_t, kMaxKeyLength> key_{};
  std::array<uint8_t, kMaxRecordLength> data_;  // what a read hands back, before the copy
  bool open_ = false;
};

// Creates a record file from a description. With replace false an existing file
// gives 59 and is left alone. A name longer than 255 bytes gives 11.
[[nodiscard]] int16_t CreateRecordFile(std::string_view name, const FileSpec& spec, bool replace);

// One transaction over every file of the process (Begin/End/Abort Transaction).
[[nodiscard]] int16_t BeginTransaction();
[[nodiscard]] int16_t EndTransaction();
[[nodiscard]] int16_t AbortTransaction();
// Aborts a transaction and closes every file of the process (Reset). Handles whose
// file it closed must not be used again but to Open.
[[nodiscard]] int16_t ResetRecordManager();

}  // namespace recman
