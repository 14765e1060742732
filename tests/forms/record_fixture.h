#pragma once
// Record files for the forms tests: the module's files made under a folder with the
// record manager, filled with records built here, and opened through the record
// access layer with buffers that live as long as the fixture.

#include <span>
#include <string>

#include "platform/packed_digits.h"
#include "records/record_access.h"
#include "records/record_layouts.h"
#include "tests/support/module_record_files.h"

namespace record_fixture {

inline std::string Packed(int number, int digits) {
  std::string text = std::to_string(number);
  text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return platform::PackDigits(text);
}

inline std::string TextRecord(const std::string& code, const std::string& description,
                              const std::string& group = "") {
  records::TextEntryRecord::Buffer b;
  b.fill(' ');
  records::SetFieldText(b, records::TextEntryRecord::code, code);
  records::SetFieldText(b, records::TextEntryRecord::description, description);
  records::SetFieldText(b, records::TextEntryRecord::group, group);
  return std::string(b.data(), b.size());
}

inline std::string PropertyRecord(int property, const std::string& address) {
  records::PropertyRecord::Buffer b;
  b.fill(' ');
  records::SetFieldText(b, records::PropertyRecord::propertyNumber, Packed(property, 4));
  records::SetFieldText(b, records::PropertyRecord::addressLine1, address);
  return std::string(b.data(), b.size());
}

inline std::string OwnerRecord(int property, int owner, const std::string& name,
                               const std::string& unit = "") {
  records::OwnerRecord::Buffer b;
  b.fill(' ');
  records::SetFieldText(b, records::OwnerRecord::ownerCode, Packed(property, 4) + Packed(owner, 4));
  records::SetFieldText(b, records::OwnerRecord::ownerName, name);
  records::SetFieldText(b, records::OwnerRecord::unit, unit);
  return std::string(b.data(), b.size());
}

// The files themselves are made with testing_support::MakeModuleFile.
using testing_support::MakeModuleFile;

// The module's buffers, bound when a file is opened.
struct Buffers {
  records::TextEntryRecord::Buffer texts{};
  records::PropertyRecord::Buffer properties{};
  records::OwnerRecord::Buffer owners{};
};

// Opens a file made by MakeFile; the status of the open.
inline int16_t OpenFile(const std::string& root, const records::RecordFileInfo& file,
                        std::span<char> buffer) {
  int16_t status = -1;
  records::OpenRecordFile(file.fileNumber, root + std::string(file.name), buffer, status);
  return status;
}

inline void CloseAll() {
  int16_t status = 0;
  records::ResetRecordManager(status);
  records::ResetRecordAccessState();
}

}  // namespace record_fixture
