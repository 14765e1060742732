// The typed handle over the record manager at its edges, on both engines (PostgreSQL
// when ZUR_TEST_PG names a server): what each call gives on a handle with no file, on
// an empty file, at the ends of a file, for a key already held, for names the key
// buffer cannot carry, and that a read that fails hands back no record.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "recman/record_file.h"
#include "recman/record_file_spec.h"
#include "recman/record_manager.h"
#include "recman/record_status.h"
#include "tests/support/postgres.h"
#include "tests/support/record_engine_test.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace recman;
using testing_support::RecordEngine;
using testing_support::TempDir;

// 8-byte records with a unique key on their first 4 bytes.
FileSpec Spec() {
  // Records are 8 bytes, so every insert here must pass exactly 8 bytes; "0003" in the cases below
  // is refused for its length.
  FileSpec spec;
  spec.recordLength = 8;
  spec.pageSize = 512;
  // The segment starts at byte 1 and is 4 bytes long; flags 0 leave the key unique and not
  // modifiable, so a second record starting "0001" is refused with kStatusDuplicateKey.
  spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 4, 0}}});
  return spec;
}

class RecordFileHandle : public testing_support::RecordEngineTest {
 protected:
  RecordFileHandle() : RecordEngineTest(200) {}

  void SetUp() override {
    RecordEngineTest::SetUp();
    // Stops when the base fixture skipped this engine or already failed, so no file is created for
    // an engine that is not in use.
    if (IsSkipped() || HasFailure()) return;
    ASSERT_EQ(CreateRecordFile(empty, Spec(), false), kStatusSuccess);
    ASSERT_EQ(CreateRecordFile(two, Spec(), false), kStatusSuccess);
    // Fills "two" through a handle that is closed again, so each test opens the file itself and
    // finds exactly the two records 0001 and 0002.
    RecordFile f;
    ASSERT_EQ(f.Open(two), kStatusSuccess);
    ASSERT_EQ(f.Insert("0001 one"), kStatusSuccess);
    ASSERT_EQ(f.Insert("0002 two"), kStatusSuccess);
    ASSERT_EQ(f.Close(), kStatusSuccess);
  }

  // Declared before empty and two because members are built in declaration order, and both paths
  // are built from dir.
  TempDir dir;
  const std::string empty = dir / "empty.dat";
  const std::string two = dir / "two.dat";  // 0001 and 0002
};

// Every TEST_P below runs once on SQLite and once on PostgreSQL, each run named by
// RecordEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, RecordFileHandle,
                         ::testing::Values(RecordEngine::kSqlite, RecordEngine::kPostgres),
                         testing_support::RecordEngineName);

TEST_P(RecordFileHandle, StatusesAtTheEdges) {
  // Says which file, if any, the case's handle opens before its call.
  enum class On { kNoFile, kEmptyFile, kTwoRecords };
  using Call = std::function<int16_t(RecordFile&, std::string&)>;
  struct Case {
    const char* what;
    On on;
    Call call;
    int16_t status;
  } cases[] = {
      {"first, no file", On::kNoFile, [](RecordFile& f, std::string& r) { return f.First(r); },
       kStatusFileNotOpen},
      {"get equal, no file", On::kNoFile,
       [](RecordFile& f, std::string& r) { return f.Get(kOpGetEqual, 0, "0001", r); },
       kStatusFileNotOpen},
      {"next, no file", On::kNoFile, [](RecordFile& f, std::string& r) { return f.Next(r); },
       kStatusFileNotOpen},
      {"insert, no file", On::kNoFile,
       [](RecordFile& f, std::string&) { return f.Insert("0003 new"); }, kStatusFileNotOpen},
      {"update, no file", On::kNoFile,
       [](RecordFile& f, std::string&) { return f.Update("0001 new"); }, kStatusFileNotOpen},
      {"delete, no file", On::kNoFile, [](RecordFile& f, std::string&) { return f.Delete(); },
       kStatusFileNotOpen},
      {"stat, no file", On::kNoFile,
       [](RecordFile& f, std::string&) {
         FileStat stat;
         return f.Stat(stat);
       },
       kStatusFileNotOpen},
      {"position, no file", On::kNoFile,
       [](RecordFile& f, std::string&) {
         uint32_t pos = 0;
         return f.Position(pos);
       },
       kStatusFileNotOpen},
      {"direct, no file", On::kNoFile,
       [](RecordFile& f, std::string& r) { return f.GetDirect(1, r); }, kStatusFileNotOpen},
      {"close, no file", On::kNoFile, [](RecordFile& f, std::string&) { return f.Close(); },
       kStatusFileNotOpen},

      {"first, empty file", On::kEmptyFile,
       [](RecordFile& f, std::string& r) { return f.First(r); }, kStatusEndOfFile},
      {"last, empty file", On::kEmptyFile, [](RecordFile& f, std::string& r) { return f.Last(r); },
       kStatusEndOfFile},
      {"get equal, empty file", On::kEmptyFile,
       [](RecordFile& f, std::string& r) { return f.Get(kOpGetEqual, 0, "0001", r); },
       kStatusKeyNotFound},
      {"next, empty file", On::kEmptyFile, [](RecordFile& f, std::string& r) { return f.Next(r); },
       kStatusInvalidPositioning},
      {"position, empty file", On::kEmptyFile,
       [](RecordFile& f, std::string&) {
         uint32_t pos = 7;
         const int16_t status = f.Position(pos);
         // pos starts at 7, so a failing Position that left it untouched turns the expected status
         // into kStatusSuccess and fails the case.
         return pos == 0 ? status : kStatusSuccess;  // no position handed back
       },
       kStatusInvalidPositioning},
      {"direct, empty file", On::kEmptyFile,
       [](RecordFile& f, std::string& r) { return f.GetDirect(1, r); },
       kStatusInvalidRecordAddress},
      {"delete, empty file", On::kEmptyFile, [](RecordFile& f, std::string&) { return f.Delete(); },
       kStatusInvalidPositioning},
      {"stat, empty file", On::kEmptyFile,
       [](RecordFile& f, std::string&) {
         FileStat stat;
         stat.recordCount = 99;
         const int16_t status = f.Stat(stat);
         // The 99 must be overwritten with 0 and the stored record length reported; otherwise
         // kStatusIoError is returned, which fails the case.
         return stat.recordCount == 0 && stat.spec.recordLength == 8 ? status : kStatusIoError;
       },
       kStatusSuccess},

      {"next at the last", On::kTwoRecords,
       [](RecordFile& f, std::string& r) {
         const int16_t status = f.Last(r);
         // A failed Last is reported as it is, so the case cannot pass by accident; Next after the
         // last record must give end of file.
         return status != kStatusSuccess ? status : f.Next(r);
       },
       kStatusEndOfFile},
      {"back at the first", On::kTwoRecords,
       [](RecordFile& f, std::string& r) {
         const int16_t status = f.First(r);
         // Step with false moves backwards, so this reads the record before the first one.
         return status != kStatusSuccess ? status : f.Step(false, r);
       },
       kStatusEndOfFile},
      {"greater than the last", On::kTwoRecords,
       [](RecordFile& f, std::string& r) { return f.Get(kOpGetGreater, 0, "0002", r); },
       kStatusEndOfFile},
      {"a key held already", On::kTwoRecords,
       [](RecordFile& f, std::string&) { return f.Insert("0001 dup"); }, kStatusDuplicateKey},
      {"a record of another length", On::kTwoRecords,
       [](RecordFile& f, std::string&) { return f.Insert("0003"); }, kStatusDataBufferTooShort},
      {"a key the file does not have", On::kTwoRecords,
       [](RecordFile& f, std::string& r) { return f.First(r, 1); }, kStatusInvalidKeyNumber},
      {"open again", On::kTwoRecords, [this](RecordFile& f, std::string&) { return f.Open(two); },
       kStatusInvalidOperation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh handle, so positions and failures do not carry from one case to the
    // next.
    RecordFile f;
    if (c.on != On::kNoFile) {
      ASSERT_EQ(f.Open(c.on == On::kEmptyFile ? empty : two), 0);
    }
    std::string record;
    EXPECT_EQ(c.call(f, record), c.status);
    // No failing call closes an open handle or opens a closed one; "open again" must leave the
    // first open in place.
    EXPECT_EQ(f.IsOpen(), c.on != On::kNoFile);
  }
  // Nothing was stored by the refused writes.
  RecordFile f;
  // The duplicate key and the short record were both refused, so the file still counts exactly 2
  // records.
  ASSERT_EQ(f.Open(two), 0);
  FileStat stat;
  ASSERT_EQ(f.Stat(stat), 0);
  EXPECT_EQ(stat.recordCount, 2u);
}

TEST_P(RecordFileHandle, ReadsThatFailHandBackNoRecord) {
  RecordFile f;
  ASSERT_EQ(f.Open(two), 0);
  // Filled beforehand so the check shows a failed read clears the buffer rather than leaving it
  // untouched.
  std::string record = "left over";
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0009", record), kStatusKeyNotFound);
  EXPECT_EQ(record, "");
  record = "left over";
  ASSERT_EQ(f.Last(record), 0);
  EXPECT_EQ(record, "0002 two");
  EXPECT_EQ(f.Next(record), kStatusEndOfFile);
  EXPECT_EQ(record, "");
  record = "left over";
  EXPECT_EQ(f.GetDirect(9, record), kStatusInvalidRecordAddress);
  EXPECT_EQ(record, "");
}

TEST_P(RecordFileHandle, NamesTheKeyBufferCannotCarry) {
  // The longest name is the 255-byte key buffer filled (the manager reads a name up
  // to a zero byte or the key length): "./" repeated before a short file name.
  std::string dots;
  // 123 times "./" is 246 bytes; adding "xlong.dat" (9 bytes) gives 255, and "xxlong.dat" (10
  // bytes) gives 256.
  for (int i = 0; i < 123; ++i) dots += "./";
  const std::string longest = dots + "xlong.dat";
  const std::string tooLong = dots + "xxlong.dat";
  ASSERT_EQ(longest.size(), 255u);
  ASSERT_EQ(tooLong.size(), 256u);
  // The "./" names are relative, so they must resolve inside the temporary folder.
  testing_support::ScopedCurrentDir here(dir.path());
  struct Case {
    const char* what;
    std::string name;
    int16_t open;
    int16_t create;
  } cases[] = {
      {"empty", "", kStatusInvalidFileName, kStatusInvalidFileName},
      {"256 bytes", tooLong, kStatusInvalidFileName, kStatusInvalidFileName},
      {"1000 bytes", std::string(1000, 'y'), kStatusInvalidFileName, kStatusInvalidFileName},
      // Reaches the manager, which finds no such file.
      {"255 bytes", longest, kStatusFileNotFound, kStatusSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordFile f;
    // A name that is refused or not found never leaves the handle open.
    EXPECT_EQ(f.Open(c.name), c.open);
    EXPECT_FALSE(f.IsOpen());
    // Creation keeps the same name limit as opening, so the 255-byte case creates the file that
    // the open after the loop expects.
    EXPECT_EQ(CreateRecordFile(c.name, Spec(), false), c.create);
  }
  RecordFile f;
  // Succeeds only because CreateRecordFile made this file inside the loop.
  EXPECT_EQ(f.Open(longest), kStatusSuccess);
}

TEST_P(RecordFileHandle, AHandleWhoseFileAResetClosedOpensAgain) {
  RecordFile f;
  ASSERT_EQ(f.Open(two), 0);
  // The reset closes the file under the handle; the next Open must then succeed instead of giving
  // kStatusInvalidOperation, as the "open again" case does.
  ASSERT_EQ(ResetRecordManager(), 0);
  ASSERT_EQ(f.Open(two), 0);
  std::string record;
  EXPECT_EQ(f.First(record), 0);
  EXPECT_EQ(record, "0001 one");
  EXPECT_EQ(f.Close(), 0);
  // The first Close leaves the handle with no file, so a second Close reports kStatusFileNotOpen.
  EXPECT_EQ(f.Close(), kStatusFileNotOpen);
}

}  // namespace
