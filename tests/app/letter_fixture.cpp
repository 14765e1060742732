/*
 * Sets up a letter installation in a temporary folder and puts the process-wide state the letter
 * code reads into a known shape. SetUp makes the TMP work folder, resets the record manager,
 * session, format state, spool and letter state, and installs record-layer callbacks that stay
 * silent and never wait. It sets a Catalan session with an eight-line letterhead, Orva.ini number
 * and date separators, and today fixed at 15 March 2026. InstallData fills the data files through
 * the zurdata tool and opens them; ReadOwner then positions the property and owner records that
 * the letter code reads. TearDown resets the same state, and the string helpers build spool lines
 * in the form the spool writes them.
 */
#include "tests/app/letter_fixture.h"

#include <sstream>

#include "app/field_file.h"
#include "app/letter_files.h"
#include "app/letter_state.h"
#include "format/format_state.h"
#include "format/number_mask.h"
#include "platform/clock.h"
#include "platform/packed_digits.h"
#include "platform/path.h"
#include "print/spool.h"
#include "records/record_access.h"
#include "records/record_access_ui.h"
#include "records/record_files.h"
#include "session/session.h"
#include "tools/zurdata/data_tool.h"

namespace app_test {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The sign character comes first, then the magnitude and a blank: -5 gives "-5 " and 12 gives " 12
// ". Lines built this way start with a blank or '-', which PrintedLines relies on.
std::string Number(long value) {
  return (value < 0 ? '-' : ' ') + std::to_string(value < 0 ? -value : value) + ' ';
}

// Column, text and advance separated by commas: Text(1, "", 0) gives " 1 ,, 0 ".
std::string Text(long column, const std::string& text, long advance) {
  return Number(column) + "," + text + "," + Number(advance);
}

// Page(66) gives "PAGE 66 ".
std::string Page(long lines) {
  return "PAGE" + Number(lines);
}

std::string Command(const std::string& command) {
  return "*" + command;
}

std::string Justify(const std::string& code) {
  return "JUS" + code;
}

// resize also cuts text longer than the width: Pad("abcdef", 3) gives "abc".
std::string Pad(const std::string& text, size_t width) {
  std::string padded = text;
  padded.resize(width, ' ');
  return padded;
}

void Append(Lines& lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// Four zero-padded digits of property, then four of owner: (1, 2) gives "00010002" before packing.
// ReadOwner uses the first two characters of the packed result as the property key.
std::string OwnerCodeOf(int property, int owner) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d%04d", property, owner);
  return platform::PackDigits(digits);
}

namespace {

void IgnoreMessage(const std::string&) {}
void Nothing() {}
void NoSleep(long long) {}
double Half() {
  return 0.5;
}

// Replaces every callback the record layer would use to talk to the user or wait, so tests neither
// block nor print.
void InstallQuietRecordUi() {
  records::RecordAccessUi& ui = records::RecordUi();
  ui.showOpenFailure = IgnoreMessage;
  ui.closeSequentialFiles = Nothing;
  ui.endModule = Nothing;
  ui.showLockNotice = IgnoreMessage;
  ui.removeLockNotice = Nothing;
  ui.sleepMilliseconds = NoSleep;
  ui.uniformRandom = Half;
}

}  // namespace

void LetterFixture::SetUp() {
  root = dir.path();
  work = root + "TMP/";
  // An ASSERT in SetUp aborts the test before any state is reset if the folder cannot be made.
  ASSERT_TRUE(platform::MakeDirectories(work));
  int16_t status = 0;
  // The status the reset reports is not checked.
  records::ResetRecordManager(status);
  records::ResetRecordAccessState();
  InstallQuietRecordUi();

  session::ResetSession();
  session::SessionContext& s = session::Session();
  s.rootDir = root;
  s.workDir = work;
  s.languageCode = "CAT";
  // Eight letterhead lines, each padded to 35 characters; the field file's MEM1 to MEM8 values
  // come out as these padded strings.
  const char* letterhead[8] = {"Finques Roca",
                               "Administraci\xA2 de finques",
                               "C. Diputaci\xA2, 212",
                               "08011 Barcelona",
                               "",
                               "",
                               "",
                               "Barcelona"};
  for (int i = 0; i < 8; ++i) s.letterhead[i] = Pad(letterhead[i], 35);

  // Held in a member so ZURROOT names the test root for the whole test.
  zurRoot_ = std::make_unique<testing_support::ScopedEnv>("ZURROOT", root);
  // Decimal comma, thousands point, '/' between date parts and day-month-year order; these give
  // the "1.334,06" and "15/3/2026" forms the field file tests expect.
  WriteFile(root + "Orva.ini",
            "[Usuari]\r\nDecCaracter=,\r\nMilCaracter=.\r\nDatCaracter=/\r\nDatOrdre=DMA\r\n");
  format::ResetFormatState();
  format::SetCurrency("a,E");
  // A fixed today makes every date field predictable; TearDown clears it with nullopt.
  platform::SetToday(platform::CalendarDate{2026, 3, 15});
  print::ResetSpool();
  app::ResetLetterState();
}

// Undoes SetUp in the same spirit and also puts back the record layer's normal callbacks, so the
// next test starts clean.
void LetterFixture::TearDown() {
  int16_t status = 0;
  records::ResetRecordManager(status);
  records::ResetRecordAccessState();
  records::ResetRecordAccessUi();
  print::ResetSpool();
  app::ResetLetterState();
  session::ResetSession();
  format::ResetFormatState();
  platform::SetToday(std::nullopt);
}

// Each argument is the CSV rows of one kind, without header. Init creates the data, and each kind
// is written with its header and imported in the order properties, owners, receipts. The letter
// files are opened last, so the imported data is what they see.
void LetterFixture::InstallData(const std::string& properties, const std::string& owners,
                                const std::string& receipts) {
  std::ostringstream out, err;
  ASSERT_EQ(zurdata::Init(root, out, err), 0) << err.str();
  const struct {
    zurdata::Kind kind;
    const char* header;
    // The reference binds to the function's arguments and is only used inside this call.
    const std::string& rows;
  } files[] = {
      {zurdata::Kind::kProperties, "property,address1,address2,address3\n", properties},
      {zurdata::Kind::kOwners, "property,owner,name,unit,mail1,mail2,mail3\n", owners},
      {zurdata::Kind::kReceipts, "property,owner,date,amount,state\n", receipts},
  };
  for (const auto& f : files) {
    const std::string csv = root + "csv/" + std::string(zurdata::KindName(f.kind)) + ".csv";
    WriteFile(csv, f.header + f.rows);
    // A failing import stops InstallData and shows the tool's error output.
    ASSERT_EQ(zurdata::Import(root, f.kind, csv, false, false, out, err), 0) << err.str();
  }
  ASSERT_EQ(app::OpenLetterFiles(), 0);
}

// Each line is ended with CR LF and the file goes to TEXTOS/<name>.txt under the root.
void LetterFixture::WriteTemplate(const std::string& name, const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  WriteFile(root + "TEXTOS/" + name + ".txt", bytes);
}

void LetterFixture::OpenSpool() {
  ASSERT_TRUE(print::OpenSpool("TEST"));
}

// Resetting first discards the previous spool, so each loop case reads only its own lines.
void LetterFixture::ReopenSpool() {
  print::ResetSpool();
  OpenSpool();
}

// The spool is closed before reading, so it must have been opened (OpenSpool) and can take no more
// lines afterwards. The file is split on CR LF; an empty file gives no lines, and trailing bytes
// without CR LF are reported as a failure and dropped.
Lines LetterFixture::SpoolLines() {
  EXPECT_TRUE(print::CloseSpool());
  const std::optional<std::string> bytes = ReadFile(work + "zurprint.tmp");
  Lines lines;
  if (!bytes) {
    ADD_FAILURE() << "no spool file";
    return lines;
  }
  size_t at = 0;
  while (at < bytes->size()) {
    const size_t end = bytes->find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "spool line without CR LF: " << bytes->substr(at);
      break;
    }
    lines.push_back(bytes->substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A missing field file reads as an empty string, which no expected content matches.
std::string LetterFixture::FieldFileBytes() {
  return ReadFile(work + "merge.tmp").value_or("");
}

// The status starts at -1 so a seek that never sets it still fails. The property is sought before
// its owner. An ASSERT failure here only returns from ReadOwner; the calling test goes on.
void LetterFixture::ReadOwner(int property, int owner) {
  int16_t status = -1;
  const std::string code = OwnerCodeOf(property, owner);
  records::SeekRecord(records::kPropertiesFile.fileNumber, 0, code.substr(0, 2), 0, status);
  ASSERT_EQ(status, 0) << "property " << property;
  records::SeekRecord(records::kOwnersFile.fileNumber, 0, code, 0, status);
  ASSERT_EQ(status, 0) << "owner " << property << "." << owner;
}

}  // namespace app_test
