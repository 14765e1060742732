// The record manager beside another program: a file held locked gives 85 at open and
// 84 for a write after a bounded wait (never a hang), a writer does not hold up
// readers, an SQLite file another program has open is not replaced under it, and
// damaged files give a status when opened in a process of their own. The locking cases
// run on both engines (PostgreSQL when ZUR_TEST_PG names a server).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "recman/record_file.h"
#include "recman/record_file_spec.h"
#include "recman/record_manager.h"
#include "recman/record_status.h"
#include "tests/support/child_process.h"
#include "tests/support/postgres.h"
#include "tests/support/record_engine_test.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace recman;
using testing_support::ChildProcess;
using testing_support::ReadFile;
using testing_support::RecordEngine;
using testing_support::TempDir;
using testing_support::WaitForFile;
using testing_support::WriteFile;

class RecordManagerProcesses : public testing_support::RecordEngineTest {
 protected:
  RecordManagerProcesses() : RecordEngineTest(300) {}

  // One file of 8-byte records with a unique 4-byte key, holding "0001".
  void SetUp() override {
    RecordEngineTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    ASSERT_EQ(CreateRecordFile(path, Spec(), false), 0);
    RecordFile f;
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Insert("0001    "), 0);
    ASSERT_EQ(f.Close(), 0);
  }

  static FileSpec Spec() {
    FileSpec spec;
    spec.recordLength = 8;
    spec.pageSize = 512;
    spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 4, 0}}});
    return spec;
  }

  TempDir dir;
  std::string path = dir / "f.dat";
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordManagerProcesses,
                         ::testing::Values(RecordEngine::kSqlite, RecordEngine::kPostgres),
                         testing_support::RecordEngineName);

// The bytes of damaged files: SQLite files only.
class SqliteRecordFileProcesses : public RecordManagerProcesses {};
INSTANTIATE_TEST_SUITE_P(Engines, SqliteRecordFileProcesses,
                         ::testing::Values(RecordEngine::kSqlite),
                         testing_support::RecordEngineName);

TEST_P(RecordManagerProcesses, AFileHeldLockedGives85AtOpenUntilReleased) {
  ChildProcess holder({RECORD_LOCK_HOLDER, "exclusive", path, dir / "ready"});
  ASSERT_TRUE(WaitForFile(dir / "ready", 10000));
  RecordFile f;
  std::string record;
  EXPECT_EQ(f.Open(path), kStatusFileLocked);
  EXPECT_EQ(f.First(record), kStatusFileNotOpen);
  holder.CloseInput();
  ASSERT_EQ(holder.Wait(10000), 0);
  ASSERT_EQ(f.Open(path), 0);
  EXPECT_EQ(f.First(record), 0);
}

TEST_P(RecordManagerProcesses, AWriterHoldsUpWritesNotReads) {
  RecordFile f;
  ASSERT_EQ(f.Open(path), 0);
  ChildProcess holder({RECORD_LOCK_HOLDER, "write", path, dir / "ready"});
  ASSERT_TRUE(WaitForFile(dir / "ready", 10000));
  std::string record;
  EXPECT_EQ(f.First(record), 0);
  EXPECT_EQ(record.substr(0, 4), "0001");
  EXPECT_EQ(f.Insert("0002    "), kStatusRecordLocked);
  // Another handle opens fine while the write lock is held.
  RecordFile other;
  EXPECT_EQ(other.Open(path), 0);
  holder.CloseInput();
  ASSERT_EQ(holder.Wait(10000), 0);
  EXPECT_EQ(f.Insert("0002    "), 0);
}

TEST_P(RecordManagerProcesses, ATransactionHoldsUpAnotherProgramsWritesNotItsReads) {
  RecordFile f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_EQ(BeginTransaction(), 0);
  ASSERT_EQ(f.Insert("0002    "), 0);
  {
    // The other program waits its busy timeout, then gives up with 84 (exit code 4).
    ChildProcess writer({RECORD_LOCK_HOLDER, "insert", path, "0003    "});
    writer.CloseInput();
    EXPECT_EQ(writer.Wait(20000), 4);
    ChildProcess reader({RECORD_LOCK_HOLDER, "open", path}, dir / "status.txt");
    reader.CloseInput();
    EXPECT_EQ(reader.Wait(20000), 0);
    EXPECT_EQ(*ReadFile(dir / "status.txt"), "0\n");
  }
  ASSERT_EQ(EndTransaction(), 0);
  ChildProcess writer({RECORD_LOCK_HOLDER, "insert", path, "0003    "});
  writer.CloseInput();
  EXPECT_EQ(writer.Wait(20000), 0);
}

// A file replaced while another program has it open: that program's later writes must
// not vanish. An SQLite file is not replaced under it (85); a file in a database is
// replaced, and the other program's write goes into the new file.
TEST_P(RecordManagerProcesses, ReplacingAFileAnotherProgramHasOpenLosesNoneOfItsWrites) {
  const bool sqlite = GetParam() == RecordEngine::kSqlite;
  ChildProcess holder({RECORD_LOCK_HOLDER, "keep", path, dir / "ready", "0002    "});
  ASSERT_TRUE(WaitForFile(dir / "ready", 10000));
  EXPECT_EQ(CreateRecordFile(path, Spec(), true), sqlite ? kStatusFileLocked : kStatusSuccess);
  holder.CloseInput();
  ASSERT_EQ(holder.Wait(20000), 0);  // its write was stored
  RecordFile f;
  ASSERT_EQ(f.Open(path), 0);
  std::string record;
  std::vector<std::string> keys;
  for (int16_t s = f.First(record); s == 0; s = f.Next(record)) keys.push_back(record.substr(0, 4));
  EXPECT_EQ(keys, sqlite ? (std::vector<std::string>{"0001", "0002"})
                         : (std::vector<std::string>{"0002"}));
  ASSERT_EQ(f.Close(), 0);
  // Once nobody has it open it is made anew.
  EXPECT_EQ(CreateRecordFile(path, Spec(), true), 0);
  ASSERT_EQ(f.Open(path), 0);
  EXPECT_EQ(f.First(record), kStatusEndOfFile);
}

TEST_P(SqliteRecordFileProcesses, DamagedFilesGiveAStatusInAProcessOfTheirOwn) {
  const std::string valid = *ReadFile(path);
  std::string big;  // a file of many pages, to be cut in half
  {
    FileSpec spec;
    spec.recordLength = 64;
    spec.pageSize = 512;
    spec.keys.push_back(KeySpec{{KeySegmentSpec{1, 8, 0}}});
    const std::string bigPath = dir / "big.dat";
    ASSERT_EQ(CreateRecordFile(bigPath, spec, false), 0);
    RecordFile f;
    ASSERT_EQ(f.Open(bigPath), 0);
    ASSERT_EQ(BeginTransaction(), 0);
    for (int i = 0; i < 2000; ++i) {
      char rec[65];
      std::snprintf(rec, sizeof rec, "%08d%056d", i, i);
      ASSERT_EQ(f.Insert(std::string(rec, 64)), 0);
    }
    ASSERT_EQ(EndTransaction(), 0);
    ASSERT_EQ(f.Close(), 0);
    big = *ReadFile(bigPath);
  }
  struct Case {
    const char* name;
    std::string bytes;
    int16_t status;
  } cases[] = {
      {"text.dat", "not a record file at all\r\n", kStatusNotARecordFile},
      {"empty.dat", "", kStatusNotARecordFile},
      {"cut.dat", big.substr(0, big.size() / 2), kStatusIoError},
      {"header.dat", valid.substr(0, 50), kStatusIoError},
      {"zeros.dat", std::string(8192, '\0'), kStatusNotARecordFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / c.name, c.bytes);
    ChildProcess child({RECORD_LOCK_HOLDER, "open", dir / c.name}, dir / "status.txt");
    child.CloseInput();
    EXPECT_EQ(child.Wait(20000), 0);  // ended normally, not by a signal
    EXPECT_EQ(*ReadFile(dir / "status.txt"), std::to_string(c.status) + "\n");
  }
}

}  // namespace
