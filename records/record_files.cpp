/*
 * Builds the descriptions of the module's four record files and the bytes and path of the creation
 * block file that holds one of them. CreationSpec picks the page size and keys by the file's
 * number, CreationBlockFileBytes encodes a spec with its length in front, and CreationBlockPath
 * names the file it is stored in.
 */
#include "records/record_files.h"

namespace records {

recman::FileSpec CreationSpec(const RecordFileInfo& file) {
  using recman::KeySegmentSpec;
  using recman::KeySpec;
  constexpr uint16_t kChangeable = recman::kKeyModifiable;
  constexpr uint16_t kDuplicates = recman::kKeyModifiable | recman::kKeyDuplicates;
  recman::FileSpec spec;
  // The record length is the buffer size cut to 16 bits.
  spec.recordLength = static_cast<uint16_t>(file.bufferSize);
  if (file.fileNumber == kTextsFile.fileNumber) {
    spec.pageSize = 512;
    spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 8, kChangeable}}});
    // Group before code, so this key orders the texts by group and then by code within each group.
    spec.keys.push_back(
        KeySpec{{KeySegmentSpec{49, 8, kChangeable}, KeySegmentSpec{1, 8, kChangeable}}});
  } else if (file.fileNumber == kPropertiesFile.fileNumber) {
    spec.pageSize = 1024;
    spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 2, kChangeable}}});
  } else if (file.fileNumber == kOwnersFile.fileNumber) {
    spec.pageSize = 1024;
    spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 4, kChangeable}}});
    spec.keys.push_back(KeySpec{{KeySegmentSpec{9, 30, kDuplicates}}});
  } else if (file.fileNumber == kReceiptsFile.fileNumber) {
    spec.pageSize = 512;
    spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 8, kDuplicates}}});
  } else {
    // A fresh spec, so the record length set above is not returned either.
    return recman::FileSpec{};
  }
  return spec;
}

std::string CreationBlockFileBytes(const recman::FileSpec& spec) {
  const std::string block = recman::EncodeFileSpec(spec);
  std::string out;
  // Low byte first, then high byte: a 300-byte block starts with 0x2C 0x01.
  out.push_back(static_cast<char>(block.size() & 0xFF));
  out.push_back(static_cast<char>((block.size() >> 8) & 0xFF));
  return out + block;
}

std::string CreationBlockPath(std::string_view rootDir, std::string_view baseName) {
  std::string path(rootDir);
  path += "ddf\\";
  path += baseName;
  path += ".xdf";
  return path;
}

}  // namespace records
