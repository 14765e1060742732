#include "recman/record_file.h"

#include <cstring>

#include "recman/record_status.h"

namespace recman {
namespace {

// The longest description a Stat hands back fits here (record_file_spec.h).
constexpr uint32_t kStatReplySize = 1536;

int16_t Global(uint16_t op) {
  return BTRCALL(op, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

}  // namespace

RecordFile::~RecordFile() {
  if (open_) (void)Close();  // nothing left to report a failed Close to
}

int16_t RecordFile::Open(std::string_view name, int8_t mode) {
  // A file this handle opened may have been closed behind its back (a Reset): then
  // the position block names no open file any more and the handle may open again.
  uint32_t pos = 0;
  if (open_ && Position(pos) != kStatusFileNotOpen) return kStatusInvalidOperation;
  if (name.empty() || name.size() > key_.size()) return kStatusInvalidFileName;
  block_.fill(0);
  key_.fill(0);
  std::memcpy(key_.data(), name.data(), name.size());
  const int16_t status = BTRCALL(kOpOpen, block_.data(), nullptr, nullptr, key_.data(),
                                 static_cast<uint8_t>(name.size()), mode);
  open_ = status == kStatusSuccess;
  return status;
}

int16_t RecordFile::Close() {
  const int16_t status = BTRCALL(kOpClose, block_.data(), nullptr, nullptr, nullptr, 0, 0);
  // Closed, or the block named no open file (a Reset closed it): either way it is
  // not open any more. Inside a transaction that wrote to it, it stays open.
  if (status != kStatusNotInTransaction) open_ = false;
  return status;
}

int16_t RecordFile::Insert(std::string_view record, int8_t keyNumber) {
  uint32_t length = static_cast<uint32_t>(record.size());
  key_.fill(0);
  return BTRCALL(kOpInsert, block_.data(), const_cast<char*>(record.data()), &length, key_.data(),
                 static_cast<uint8_t>(key_.size()), keyNumber);
}

int16_t RecordFile::Update(std::string_view record, int8_t keyNumber) {
  uint32_t length = static_cast<uint32_t>(record.size());
  return BTRCALL(kOpUpdate, block_.data(), const_cast<char*>(record.data()), &length, key_.data(),
                 static_cast<uint8_t>(key_.size()), keyNumber);
}

int16_t RecordFile::Delete() {
  return BTRCALL(kOpDelete, block_.data(), nullptr, nullptr, nullptr, 0, 0);
}

int16_t RecordFile::Read(uint16_t op, int8_t keyNumber, std::string& record) {
  // Read into the handle's own buffer and copy out only the record: a walk over many
  // short records then clears no 4 KB string per step.
  uint32_t length = static_cast<uint32_t>(data_.size());
  const int16_t status = BTRCALL(op, block_.data(), data_.data(), &length, key_.data(),
                                 static_cast<uint8_t>(key_.size()), keyNumber);
  record.assign(reinterpret_cast<const char*>(data_.data()), status == kStatusSuccess ? length : 0);
  return status;
}

int16_t RecordFile::Get(uint16_t op, int8_t keyNumber, std::string_view key, std::string& record) {
  key_.fill(0);
  // First and Last take no key: an empty view may point nowhere.
  if (!key.empty()) {
    std::memcpy(key_.data(), key.data(), key.size() < key_.size() ? key.size() : key_.size());
  }
  return Read(op, keyNumber, record);
}

int16_t RecordFile::Step(bool forward, std::string& record, int8_t keyNumber) {
  return Read(forward ? kOpGetNext : kOpGetPrevious, keyNumber, record);
}

int16_t RecordFile::Stat(FileStat& stat) {
  std::array<uint8_t, kStatReplySize> reply{};
  uint32_t length = reply.size();
  int16_t status = BTRCALL(kOpStat, block_.data(), reply.data(), &length, nullptr, 0, 0);
  if (status != kStatusSuccess) return status;
  status = DecodeFileSpec(reply.data(), length, stat.spec);
  if (status != kStatusSuccess) return status;
  stat.recordCount = StatRecordCount(reply.data(), length);
  return kStatusSuccess;
}

int16_t RecordFile::Position(uint32_t& pos) {
  std::array<uint8_t, 4> reply{};
  uint32_t length = reply.size();
  const int16_t status =
      BTRCALL(kOpGetPosition, block_.data(), reply.data(), &length, nullptr, 0, 0);
  pos = 0;
  if (status == kStatusSuccess) {
    pos = static_cast<uint32_t>(reply[0]) | (static_cast<uint32_t>(reply[1]) << 8) |
          (static_cast<uint32_t>(reply[2]) << 16) | (static_cast<uint32_t>(reply[3]) << 24);
  }
  return status;
}

int16_t RecordFile::GetDirect(uint32_t pos, std::string& record, int8_t keyNumber) {
  record.assign(kMaxRecordLength, '\0');
  for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((pos >> (8 * i)) & 0xFF);
  uint32_t length = static_cast<uint32_t>(record.size());
  const int16_t status = BTRCALL(kOpGetDirect, block_.data(), record.data(), &length, key_.data(),
                                 static_cast<uint8_t>(key_.size()), keyNumber);
  record.resize(status == kStatusSuccess ? length : 0);
  return status;
}

int16_t CreateRecordFile(std::string_view name, const FileSpec& spec, bool replace) {
  std::array<uint8_t, kMaxKeyLength> key{};
  if (name.empty() || name.size() > key.size()) return kStatusInvalidFileName;
  std::memcpy(key.data(), name.data(), name.size());
  std::string bytes = EncodeFileSpec(spec);
  uint32_t length = static_cast<uint32_t>(bytes.size());
  return BTRCALL(kOpCreate, nullptr, bytes.data(), &length, key.data(),
                 static_cast<uint8_t>(name.size()), replace ? 0 : kCreateNoReplace);
}

int16_t BeginTransaction() {
  return Global(kOpBeginTransaction);
}

int16_t EndTransaction() {
  return Global(kOpEndTransaction);
}

int16_t AbortTransaction() {
  return Global(kOpAbortTransaction);
}

int16_t ResetRecordManager() {
  return Global(kOpReset);
}

}  // namespace recman
