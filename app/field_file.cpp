/*
 * Builds, in Letters().fieldText, the merge field text for the owner in the record buffers, and
 * writes it to the work folder. FillFieldText appends fields one by one through WriteField. It
 * reads the session's letterhead, the selection's packed letter date, the address block that
 * BuildAddressBlock has already filled, and the property and owner buffers, then lets
 * PendingReceipts add its fields to the same text. Date fields that hold words are lower-cased
 * through a byte table built at compile time. WriteFieldFile fills the text first and only then
 * writes it, so each file reflects the current buffers.
 */
#include "app/field_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/letter_state.h"
#include "app/pending_receipts.h"
#include "format/date_text.h"
#include "format/packed_date.h"
#include "format/text.h"
#include "format/words.h"
#include "platform/binary_file.h"
#include "records/record_layouts.h"
#include "session/session.h"

namespace app {
namespace {

using records::FieldText;

// Code page 850 capitals and their small letters.
constexpr unsigned char kSmallLetters[][2] = {
    {154, 129}, {144, 130}, {182, 131}, {142, 132}, {183, 133}, {143, 134}, {128, 135},
    {210, 136}, {211, 137}, {212, 138}, {216, 139}, {215, 140}, {222, 141}, {146, 145},
    {226, 147}, {153, 148}, {227, 149}, {234, 150}, {235, 151}, {181, 160}, {214, 161},
    {224, 162}, {233, 163}, {165, 164}, {199, 198}, {209, 208}, {229, 228}, {237, 236},
};

// Starts from the identity, lowers A to Z by adding 32, then maps each capital of kSmallLetters to
// its pair; any other byte maps to itself.
constexpr std::array<unsigned char, 256> BuildLowerMap() {
  std::array<unsigned char, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<unsigned char>(c + 32);
  for (const auto& pair : kSmallLetters) map[pair[0]] = pair[1];
  return map;
}

constexpr std::array<unsigned char, 256> kLowerMap = BuildLowerMap();

// Maps byte by byte through kLowerMap, so a byte in neither range is left unchanged.
std::string LowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(kLowerMap[static_cast<unsigned char>(c)]);
  return text;
}

// The text after its first blank; the whole text when it has none.
std::string AfterFirstBlank(const std::string& text) {
  const size_t blank = text.find(' ');
  return blank == std::string::npos ? text : text.substr(blank + 1);
}

// The number held by packed bytes [offset, offset + size) of the date; 0 when the
// date is shorter.
double PackedNumber(const std::string& packedDate, size_t offset, size_t size) {
  // Missing bytes give 0 rather than a read past the end, e.g. a 2-byte date asked for offset 3.
  if (packedDate.size() < offset + size) return 0;
  const std::string digits = format::UnpackDigits(packedDate.substr(offset, size));
  double value = 0;
  // Each unpacked digit is added in base 10: digits 1 and 2 give 12.
  for (char d : digits) value = value * 10 + (d - '0');
  return value;
}

}  // namespace

std::string FieldFilePath() {
  return session::Session().workDir + "merge.tmp";
}

void WriteField(std::string& fieldText, std::string_view name, std::string_view value) {
  fieldText += kNameLineMark;
  fieldText += name;
  fieldText += "\r\n";
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    fieldText += (u == '\r' || u == '\n' || u == 26 || u == 127 || u == 255) ? ' ' : c;
  }
  // The end mark follows the value on its own line, so an empty value still yields a line holding
  // only that mark.
  fieldText += kValueEnd;
  fieldText += "\r\n";
}

void FillFieldText() {
  LetterState& state = Letters();
  std::string& file = state.fieldText;
  file.clear();
  const session::SessionContext& session = session::Session();
  // Letterhead lines are numbered from 1 (MEM1 for index 0), while the address lines below are
  // numbered from 0.
  for (size_t i = 0; i < session.letterhead.size(); ++i) {
    WriteField(file, "MEM" + std::to_string(i + 1), session.letterhead[i]);
  }

  const std::string& date = state.selection.letterDate;
  const std::string inWords = format::DateText(date, 2, "dma");
  // dayInWords spells the number held in packed byte 3 of the date; FEC4 later spells bytes 0 to 1
  // the same way after the month.
  const std::string dayInWords = format::AmountInWords(PackedNumber(date, 3, 1), "m");
  std::string monthAndYear = AfterFirstBlank(inWords);
  // monthAndYear is the words date after its first blank; month drops its last 5 characters, so a
  // monthAndYear of 12 characters keeps its first 7, and one of 5 or fewer leaves month empty.
  std::string month =
      monthAndYear.substr(0, monthAndYear.size() - std::min<size_t>(5, monthAndYear.size()));
  WriteField(file, "FEC0", LowerText(format::DateText(date, 0, "dma")));
  WriteField(file, "FEC1", LowerText(format::DateText(date, 1, "dma")));
  WriteField(file, "FECHA", LowerText(inWords));
  WriteField(file, "FEC3", LowerText(dayInWords + " " + monthAndYear));
  WriteField(file, "FEC4",
             LowerText(dayInWords + " " + month + " " +
                       format::AmountInWords(PackedNumber(date, 0, 2), "m")));

  // Address block indices 0 to 4 become DES0 to DES4; WriteLetter builds the block before this
  // runs, so these lines belong to the current owner.
  for (size_t i = 0; i < state.addressBlock.size(); ++i) {
    WriteField(file, "DES" + std::to_string(i), state.addressBlock[i]);
  }
  const auto& property = state.buffers.property;
  const auto& owner = state.buffers.owner;
  // DES5 always takes the property's first address line and the owner's unit, even when the block
  // holds the owner's mailing address.
  WriteField(file, "DES5",
             format::NameDisplayOrder(FieldText(property, records::PropertyRecord::addressLine1)) +
                 " " + std::string(FieldText(owner, records::OwnerRecord::unit)));

  // Must come last, because the receipt fields follow the address fields in the file's order.
  PendingReceipts(&file);
}

LetterProblem WriteFieldFile() {
  FillFieldText();
  const std::string& file = Letters().fieldText;
  LetterProblem problem;
  const std::string path = FieldFilePath();
  platform::BinaryFile out;
  // Written from offset 0 over any older content, and Truncate is called only when the length
  // differs: a 900-byte file given 700 bytes is cut to 700. The || chain stops at the first
  // failure, so no write follows a failed open.
  const long long size = static_cast<long long>(file.size());
  if (!out.Open(path, platform::BinaryFile::Mode::kReadWrite) ||
      !out.WriteAt(0, file.data(), file.size()) || (out.Length() != size && !out.Truncate(size))) {
    problem = {kFieldFileNotWritten, path};
  }
  return problem;
}

}  // namespace app
