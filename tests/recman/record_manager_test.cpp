// The record manager's operations, edge by edge: each read at the start, middle and
// end of a file, duplicates, an empty file, Create and Stat, collating, buffers that
// are too short, writes, transactions and damaged files. Every case runs on both
// engines (SQLite files, and PostgreSQL when ZUR_TEST_PG names a server); the cases
// about the bytes of damaged files run on SQLite files only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recman/record_file.h"
#include "recman/record_file_spec.h"
#include "recman/record_manager.h"
#include "recman/record_status.h"
#include "recman/record_store.h"
#include "tests/support/postgres.h"
#include "tests/support/record_engine_test.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace recman;
using testing_support::RecordEngine;
using testing_support::TempDir;
using testing_support::WriteFile;

// What a read straight through BTRCALL left behind: its status, the data length the
// manager handed back, the whole data buffer, the record (the first `length` bytes of
// it) and the key buffer's first bytes (as many as the key value given).
struct RawRead {
  int16_t status = 0;
  uint32_t length = 0;
  std::string buffer;
  std::string record;
  std::string keyBack;
};

// A read on the handle's file the way the record access layer calls: `keyIn` in a
// zeroed key buffer of which keyLength bytes are offered, a data buffer of blanks of
// which `length` bytes are offered (1536 at most). For the cases about the entry
// point's own contract: lock biases, lengths handed back, buffers too short.
RawRead Raw(RecordFile& f, uint16_t op, int8_t keyNumber, const std::string& keyIn = "",
            uint32_t length = 1536, uint8_t keyLength = 255) {
  std::array<uint8_t, 256> key{};
  std::memcpy(key.data(), keyIn.data(), keyIn.size());
  std::array<uint8_t, 1536> data{};
  data.fill(' ');
  RawRead out;
  out.length = length;
  out.status =
      BTRCALL(op, f.PositionBlock(), data.data(), &out.length, key.data(), keyLength, keyNumber);
  out.buffer.assign(reinterpret_cast<char*>(data.data()), data.size());
  out.record = out.buffer.substr(0, out.length);
  out.keyBack.assign(reinterpret_cast<char*>(key.data()), keyIn.size());
  return out;
}

// Open straight through BTRCALL: for names the handle refuses itself.
int16_t RawOpen(const std::string& name) {
  std::array<uint8_t, kPositionBlockSize> block{};
  std::array<uint8_t, 256> key{};
  std::memcpy(key.data(), name.data(), std::min(name.size(), key.size()));
  return BTRCALL(kOpOpen, block.data(), nullptr, nullptr, key.data(),
                 static_cast<uint8_t>(std::min<size_t>(name.size(), 255)), kOpenNormal);
}

// Create straight through BTRCALL, the description at the start of a 1536-byte buffer
// of blanks (as the record access layer passes it).
int16_t RawCreate(const std::string& path, const FileSpec& spec, int8_t mode = kCreateNoReplace) {
  std::string bytes = EncodeFileSpec(spec);
  bytes.resize(1536, ' ');
  std::array<uint8_t, 256> key{};
  std::memcpy(key.data(), path.data(), path.size());
  uint32_t length = static_cast<uint32_t>(bytes.size());
  return BTRCALL(kOpCreate, nullptr, bytes.data(), &length, key.data(),
                 static_cast<uint8_t>(path.size()), mode);
}

int16_t Create(const std::string& path, const FileSpec& spec) {
  return CreateRecordFile(path, spec, false);
}
int16_t Replace(const std::string& path, const FileSpec& spec) {
  return CreateRecordFile(path, spec, true);
}

// The current record's position; 0 when there is none.
uint32_t PositionOf(RecordFile& f) {
  uint32_t pos = 0;
  return f.Position(pos) == kStatusSuccess ? pos : 0;
}

// The record count Stat gives.
uint32_t CountOf(RecordFile& f) {
  FileStat stat;
  EXPECT_EQ(f.Stat(stat), kStatusSuccess);
  return stat.recordCount;
}

KeySegmentSpec Segment(uint16_t position, uint16_t length, uint16_t flags = 0) {
  return KeySegmentSpec{position, length, flags};
}

// Records of 16 bytes: a 4-byte key text at 1, a 4-byte text at 5 (a second key in
// some files), 8 bytes of payload.
FileSpec SmallSpec(uint16_t key0Flags = 0) {
  FileSpec spec;
  spec.recordLength = 16;
  spec.pageSize = 512;
  spec.keys.push_back(KeySpec{{Segment(1, 4, key0Flags)}});
  return spec;
}

std::string Rec(const std::string& k, const std::string& payload = "", const std::string& k2 = "") {
  std::string r(16, ' ');
  r.replace(0, std::min<size_t>(4, k.size()), k.substr(0, 4));
  r.replace(4, std::min<size_t>(4, k2.size()), k2.substr(0, 4));
  r.replace(8, std::min<size_t>(8, payload.size()), payload.substr(0, 8));
  return r;
}

class RecordManager : public testing_support::RecordEngineTest {
 protected:
  RecordManager() : RecordEngineTest(200) {}

  // The file f.dat holding records with the given 4-byte keys, in that order of
  // insertion, open on the fixture's handle.
  RecordFile& Filled(const std::vector<std::string>& keys, const FileSpec& spec = SmallSpec()) {
    const std::string path = dir / "f.dat";
    EXPECT_EQ(Create(path, spec), 0);
    EXPECT_EQ(file.Open(path), 0);
    int n = 0;
    for (const std::string& k : keys) EXPECT_EQ(file.Insert(Rec(k, '#' + std::to_string(++n))), 0);
    return file;
  }

  TempDir dir;
  RecordFile file;
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordManager,
                         ::testing::Values(RecordEngine::kSqlite, RecordEngine::kPostgres),
                         testing_support::RecordEngineName);

// What only SQLite files have: their bytes on disk.
class SqliteRecordFiles : public RecordManager {};
INSTANTIATE_TEST_SUITE_P(Engines, SqliteRecordFiles, ::testing::Values(RecordEngine::kSqlite),
                         testing_support::RecordEngineName);

// What only files in a database have: schemas, a server, names relative to the root.
class PostgresRecordFiles : public RecordManager {
 protected:
  // Runs SQL on the test's database; fails the test when the server refuses it.
  void Sql(const std::string& sql) {
    std::string error;
    ASSERT_TRUE(testing_support::PgQuery(engine->conninfo(), sql, &error).has_value()) << error;
  }
  static std::string Schema(const std::string& path) {
    return RecordFileSchema(RecordFileKey(path, ""));
  }
};
INSTANTIATE_TEST_SUITE_P(Engines, PostgresRecordFiles, ::testing::Values(RecordEngine::kPostgres),
                         testing_support::RecordEngineName);

TEST_P(RecordManager, CreateAndStatGiveBackTheFileDescription) {
  FileSpec spec;
  spec.recordLength = 64;
  spec.pageSize = 1024;
  spec.fileFlags = 0x0002;
  spec.keys.push_back(KeySpec{{Segment(1, 8, kKeyModifiable)}});
  spec.keys.push_back(KeySpec{{Segment(49, 8, kKeyAlternate), Segment(1, 8, kKeyAlternate)}});
  spec.keys.push_back(KeySpec{{Segment(10, 2, kKeyBinary | kKeyDuplicates)}});
  AlternateSequence upper;
  upper.name = "UPPER";
  for (int c = 0; c < 256; ++c) upper.table[c] = static_cast<uint8_t>(std::toupper(c));
  spec.alternate = upper;
  // The description at the start of a larger buffer: what follows it is not read.
  ASSERT_EQ(RawCreate(dir / "s.dat", spec), 0);

  RecordFile f;
  ASSERT_EQ(f.Open(dir / "s.dat"), 0);
  std::string record(64, ' ');
  ASSERT_EQ(f.Insert(record), 0);
  const RawRead stat = Raw(f, kOpStat, 0);
  ASSERT_EQ(stat.status, 0);
  const std::string& reply = stat.record;
  EXPECT_EQ(reply, EncodeFileSpec(spec, 1));
  // The layout the record access layer reads: lengths at 0, 2, 4; the second key's
  // first segment flags "another segment follows"; the sequence after the segments.
  EXPECT_EQ(static_cast<uint8_t>(reply[kSpecRecordLengthAt]), 64);
  EXPECT_EQ(static_cast<uint8_t>(reply[kSpecPageSizeAt + 1]), 4);  // 1024
  EXPECT_EQ(static_cast<uint8_t>(reply[kSpecKeyCountAt]), 3);
  EXPECT_EQ(static_cast<uint8_t>(reply[kSpecRecordCountAt]), 1);  // one record
  EXPECT_EQ(static_cast<uint8_t>(reply[16 + 16 + 4]), kKeySegmented | kKeyAlternate);
  EXPECT_EQ(static_cast<uint8_t>(reply[16 + 4 * 16]), kAlternateSequenceSignature);
  EXPECT_EQ(reply.substr(16 + 4 * 16 + 1, 8), "UPPER   ");
  EXPECT_EQ(static_cast<uint8_t>(reply[16 + 4 * 16 + 9 + 'a']), 'A');

  // Too short a buffer: 22 and no byte written past it.
  std::array<uint8_t, 1536> data{};
  data.fill(0xEE);
  uint32_t length = 10;
  std::array<uint8_t, 256> key{};
  EXPECT_EQ(BTRCALL(kOpStat, f.PositionBlock(), data.data(), &length, key.data(), 255, 0),
            kStatusDataBufferTooShort);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(data[10], 0xEE);
  EXPECT_EQ(std::memcmp(data.data(), reply.data(), 6), 0);
}

TEST_P(RecordManager, CreateRefusesBadFileDescriptions) {
  struct Case {
    const char* what;
    std::function<void(FileSpec&)> change;
    int16_t status;
  } cases[] = {
      {"page size", [](FileSpec& s) { s.pageSize = 1000; }, kStatusInvalidPageSize},
      {"page size too big", [](FileSpec& s) { s.pageSize = 8192; }, kStatusInvalidPageSize},
      {"record too short", [](FileSpec& s) { s.recordLength = 3; }, kStatusInvalidRecordLength},
      {"record too long", [](FileSpec& s) { s.recordLength = 507; }, kStatusInvalidRecordLength},
      {"no key", [](FileSpec& s) { s.keys.clear(); }, kStatusInvalidKeyCount},
      {"position 0", [](FileSpec& s) { s.keys[0].segments[0].position = 0; },
       kStatusInvalidKeyPosition},
      {"past the record", [](FileSpec& s) { s.keys[0].segments[0].position = 14; },
       kStatusInvalidKeyPosition},
      {"empty segment", [](FileSpec& s) { s.keys[0].segments[0].length = 0; },
       kStatusInvalidKeyLength},
      {"null key flag", [](FileSpec& s) { s.keys[0].segments[0].flags = 0x08; },
       kStatusInconsistentKeyFlags},
      {"binary and alternate",
       [](FileSpec& s) { s.keys[0].segments[0].flags = kKeyBinary | kKeyAlternate; },
       kStatusInconsistentKeyFlags},
      {"segments disagree on duplicates",
       [](FileSpec& s) { s.keys[0].segments.push_back(Segment(5, 2, kKeyDuplicates)); },
       kStatusInconsistentKeyFlags},
      {"alternate without a sequence",
       [](FileSpec& s) { s.keys[0].segments[0].flags = kKeyAlternate; },
       kStatusInvalidAlternateSequence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileSpec spec = SmallSpec();
    c.change(spec);
    EXPECT_EQ(Create(dir / "bad.dat", spec), c.status);
    EXPECT_FALSE(testing_support::ReadFile(dir / "bad.dat").has_value());
    RecordFile f;
    EXPECT_EQ(f.Open(dir / "bad.dat"), kStatusFileNotFound);
  }

  // A key longer than 255 bytes.
  FileSpec longKey;
  longKey.recordLength = 400;
  longKey.pageSize = 512;
  longKey.keys.push_back(KeySpec{{Segment(1, 200), Segment(201, 100)}});
  EXPECT_EQ(Create(dir / "bad.dat", longKey), kStatusInvalidKeyLength);

  // An alternate sequence without its signature.
  FileSpec alt = SmallSpec(kKeyAlternate);
  alt.alternate = AlternateSequence{};
  std::string bytes = EncodeFileSpec(alt);
  bytes[32] = 0;
  std::array<uint8_t, 256> key{};
  const std::string path = dir / "bad.dat";
  std::memcpy(key.data(), path.data(), path.size());
  uint32_t length = static_cast<uint32_t>(bytes.size());
  EXPECT_EQ(BTRCALL(kOpCreate, nullptr, bytes.data(), &length, key.data(),
                    static_cast<uint8_t>(path.size()), -1),
            kStatusInvalidAlternateSequence);
  // A data buffer cut inside the segment descriptions.
  length = 20;
  EXPECT_EQ(BTRCALL(kOpCreate, nullptr, bytes.data(), &length, key.data(),
                    static_cast<uint8_t>(path.size()), -1),
            kStatusDataBufferTooShort);
}

TEST_P(RecordManager, CreateDoesNotReplaceUnlessAsked) {
  RecordFile& f = Filled({"AAAA"});
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Create(dir / "f.dat", SmallSpec()), kStatusFileExists);
  ASSERT_EQ(f.Open(dir / "f.dat"), 0);
  std::string record;
  EXPECT_EQ(f.First(record), 0);
  // Replacing a file that is open here is refused; closed, it is made anew.
  EXPECT_EQ(Replace(dir / "f.dat", SmallSpec()), kStatusFileLocked);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Replace(dir / "f.dat", SmallSpec()), 0);
  ASSERT_EQ(f.Open(dir / "f.dat"), 0);
  EXPECT_EQ(f.First(record), kStatusEndOfFile);
  // A missing folder cannot hold a new file (a database has no folders).
  if (GetParam() == RecordEngine::kSqlite) {
    EXPECT_EQ(Create(dir / "none/x.dat", SmallSpec()), kStatusCreateIoError);
  }
}

TEST_P(RecordManager, EveryReadAtTheStartMiddleAndEnd) {
  RecordFile& f = Filled({"0020", "0010", "0030"});
  struct Case {
    uint16_t op;
    std::string key;
    int16_t status;
    std::string found;  // key of the record reached
  } cases[] = {
      {kOpGetEqual, "0010", 0, "0010"},
      {kOpGetEqual, "0020", 0, "0020"},
      {kOpGetEqual, "0030", 0, "0030"},
      {kOpGetEqual, "0015", kStatusKeyNotFound, ""},
      {kOpGetEqual, "0040", kStatusKeyNotFound, ""},
      {kOpGetGreaterOrEqual, "0000", 0, "0010"},
      {kOpGetGreaterOrEqual, "0020", 0, "0020"},
      {kOpGetGreaterOrEqual, "0025", 0, "0030"},
      {kOpGetGreaterOrEqual, "0031", kStatusEndOfFile, ""},
      {kOpGetGreater, "0010", 0, "0020"},
      {kOpGetGreater, "0030", kStatusEndOfFile, ""},
      {kOpGetLessOrEqual, "0009", kStatusEndOfFile, ""},
      {kOpGetLessOrEqual, "0020", 0, "0020"},
      {kOpGetLessOrEqual, "9999", 0, "0030"},
      {kOpGetLess, "0010", kStatusEndOfFile, ""},
      {kOpGetLess, "0011", 0, "0010"},
      {kOpGetLess, "0030", 0, "0020"},
      {kOpGetFirst, "", 0, "0010"},
      {kOpGetLast, "", 0, "0030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + c.key);
    // Lock biases are accepted on every read.
    for (uint16_t bias : {0, 100, 200, 300, 400}) {
      const RawRead r = Raw(f, c.op + bias, 0, c.key.empty() ? "????" : c.key);
      EXPECT_EQ(r.status, c.status);
      if (c.status == 0) {
        EXPECT_EQ(r.record.substr(0, 4), c.found);
        EXPECT_EQ(r.keyBack, c.found);  // the key buffer gets the record's key
        EXPECT_EQ(r.record.size(), 16u);
      } else {
        EXPECT_EQ(r.length, 0u);
      }
    }
  }
}

TEST_P(RecordManager, EmptyFile) {
  RecordFile& f = Filled({});
  std::string record;
  for (uint16_t op : {kOpGetGreater, kOpGetGreaterOrEqual, kOpGetLess, kOpGetLessOrEqual,
                      kOpGetFirst, kOpGetLast}) {
    EXPECT_EQ(f.Get(op, 0, "0000", record), kStatusEndOfFile) << op;
  }
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0000", record), kStatusKeyNotFound);
  EXPECT_EQ(f.Step(true, record), kStatusInvalidPositioning);
  EXPECT_EQ(f.Step(false, record), kStatusInvalidPositioning);
  EXPECT_EQ(PositionOf(f), 0u);
  EXPECT_EQ(CountOf(f), 0u);
}

TEST_P(RecordManager, StepsStopAtBothEndsAndKeepThePosition) {
  RecordFile& f = Filled({"0010", "0020", "0030"});
  std::string record;
  // Insert moved to the record inserted: the last one.
  EXPECT_EQ(f.Next(record), kStatusEndOfFile);
  // A freshly opened file has no position.
  ASSERT_EQ(f.Close(), 0);
  ASSERT_EQ(f.Open(dir / "f.dat"), 0);
  EXPECT_EQ(f.Step(true, record), kStatusInvalidPositioning);
  EXPECT_EQ(f.Step(false, record), kStatusInvalidPositioning);

  ASSERT_EQ(f.First(record), 0);
  const RawRead before = Raw(f, kOpGetPrevious, 0);
  EXPECT_EQ(before.status, kStatusEndOfFile);
  EXPECT_EQ(before.length, 0u);
  ASSERT_EQ(f.Next(record), 0);  // still on the first: the next is the second
  EXPECT_EQ(record.substr(0, 4), "0020");

  ASSERT_EQ(f.Last(record), 0);
  EXPECT_EQ(f.Next(record), kStatusEndOfFile);
  EXPECT_EQ(f.Next(record), kStatusEndOfFile);
  ASSERT_EQ(f.Step(false, record), 0);
  EXPECT_EQ(record.substr(0, 4), "0020");

  // A failed keyed read leaves the position where it was.
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0010", record), 0);
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0015", record), kStatusKeyNotFound);
  EXPECT_EQ(f.KeyBuffer().substr(0, 4), "0015");  // the key buffer is left as it was
  ASSERT_EQ(f.Next(record), 0);
  EXPECT_EQ(record.substr(0, 4), "0020");
  EXPECT_EQ(f.Get(kOpGetGreater, 0, "0099", record), kStatusEndOfFile);
  ASSERT_EQ(f.Step(false, record), 0);
  EXPECT_EQ(record.substr(0, 4), "0010");
}

TEST_P(RecordManager, StepsFollowTheKeyOfThePosition) {
  FileSpec spec = SmallSpec();
  spec.keys.push_back(KeySpec{{Segment(5, 4, kKeyDuplicates)}});
  ASSERT_EQ(Create(dir / "two.dat", spec), 0);
  RecordFile f;
  ASSERT_EQ(f.Open(dir / "two.dat"), 0);
  ASSERT_EQ(f.Insert(Rec("0001", "", "ZZZZ")), 0);
  ASSERT_EQ(f.Insert(Rec("0002", "", "AAAA")), 0);
  std::string record;
  ASSERT_EQ(f.First(record, 1), 0);
  EXPECT_EQ(record.substr(0, 4), "0002");
  EXPECT_EQ(f.Next(record, 0), kStatusDifferentKeyNumber);
  ASSERT_EQ(f.Next(record, 1), 0);
  EXPECT_EQ(record.substr(0, 4), "0001");
  EXPECT_EQ(f.First(record, 2), kStatusInvalidKeyNumber);
  EXPECT_EQ(f.First(record, -1), kStatusInvalidKeyNumber);
}

TEST_P(RecordManager, DuplicatesKeepTheOrderOfInsertion) {
  RecordFile& f = Filled({"0005", "0005", "0003", "0005"}, SmallSpec(kKeyDuplicates));
  // In key order: 0003 (#3), then the three 0005 in insertion order (#1, #2, #4).
  std::string record;
  auto at = [&](const char* payload) { return record.substr(8, 2) == payload; };
  ASSERT_EQ(f.First(record), 0);
  EXPECT_TRUE(at("#3"));
  std::vector<std::string> walk;
  while (f.Next(record) == 0) walk.push_back(record.substr(8, 2));
  EXPECT_EQ(walk, (std::vector<std::string>{"#1", "#2", "#4"}));

  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0005", record), 0);
  EXPECT_TRUE(at("#1"));
  ASSERT_EQ(f.Get(kOpGetLessOrEqual, 0, "0005", record), 0);
  EXPECT_TRUE(at("#4"));
  ASSERT_EQ(f.Step(false, record), 0);
  EXPECT_TRUE(at("#2"));
  ASSERT_EQ(f.Get(kOpGetLess, 0, "0005", record), 0);
  EXPECT_TRUE(at("#3"));
  ASSERT_EQ(f.Get(kOpGetGreater, 0, "0003", record), 0);
  EXPECT_TRUE(at("#1"));
  ASSERT_EQ(f.Last(record), 0);
  EXPECT_TRUE(at("#4"));
}

TEST_P(RecordManager, DuplicateOnAUniqueKeyIsRefusedAndNothingStored) {
  RecordFile& f = Filled({"0001", "0002"});
  EXPECT_EQ(f.Insert(Rec("0001", "again")), kStatusDuplicateKey);
  EXPECT_EQ(CountOf(f), 2u);
  std::string record;
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0001", record), 0);
  EXPECT_EQ(record.substr(8, 2), "#1");
}

TEST_P(RecordManager, KeyImagesOrderBinaryAlternateAndDescendingSegments) {
  struct Case {
    const char* what;
    uint16_t flags;
    std::vector<std::string> keys;      // inserted
    std::vector<std::string> expected;  // in key order
  } cases[] = {
      // Little-endian 1, 256, 2, 513: numeric order.
      {"binary",
       kKeyBinary,
       {std::string("\x01\x00\x00\x00", 4), std::string("\x00\x01\x00\x00", 4),
        std::string("\x02\x00\x00\x00", 4), std::string("\x01\x02\x00\x00", 4)},
       {std::string("\x01\x00\x00\x00", 4), std::string("\x02\x00\x00\x00", 4),
        std::string("\x00\x01\x00\x00", 4), std::string("\x01\x02\x00\x00", 4)}},
      {"plain", 0, {"b   ", "B   ", "a   ", "A   "}, {"A   ", "B   ", "a   ", "b   "}},
      // Through the upper-case sequence a and A are the same value: insertion order.
      {"alternate",
       kKeyAlternate | kKeyDuplicates,
       {"b   ", "A   ", "a   ", "B   "},
       {"A   ", "a   ", "b   ", "B   "}},
      {"descending", kKeyDescending, {"0002", "0003", "0001"}, {"0003", "0002", "0001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileSpec spec = SmallSpec(c.flags);
    if (c.flags & kKeyAlternate) {
      AlternateSequence upper;
      upper.name = "UPPER";
      for (int b = 0; b < 256; ++b) upper.table[b] = static_cast<uint8_t>(std::toupper(b));
      spec.alternate = upper;
    }
    ASSERT_EQ(Replace(dir / "f.dat", spec), 0);
    RecordFile f;
    ASSERT_EQ(f.Open(dir / "f.dat"), 0);
    for (const std::string& k : c.keys) ASSERT_EQ(f.Insert(Rec(k)), 0);
    std::string record;
    std::vector<std::string> walk;
    for (int16_t s = f.First(record); s == 0; s = f.Next(record)) {
      walk.push_back(record.substr(0, 4));
    }
    EXPECT_EQ(walk, c.expected);
    std::vector<std::string> back;
    for (int16_t s = f.Last(record); s == 0; s = f.Step(false, record)) {
      back.insert(back.begin(), record.substr(0, 4));
    }
    EXPECT_EQ(back, c.expected);
    ASSERT_EQ(f.Close(), 0);
  }
  // Get Equal goes through the sequence too: "a" finds the first of A/a.
  ASSERT_EQ(Create(dir / "alt.dat",
                   [] {
                     FileSpec s = SmallSpec(kKeyAlternate | kKeyDuplicates);
                     AlternateSequence upper;
                     for (int b = 0; b < 256; ++b) {
                       upper.table[b] = static_cast<uint8_t>(std::toupper(b));
                     }
                     s.alternate = upper;
                     return s;
                   }()),
            0);
  RecordFile f;
  ASSERT_EQ(f.Open(dir / "alt.dat"), 0);
  ASSERT_EQ(f.Insert(Rec("Abc", "first")), 0);
  ASSERT_EQ(f.Insert(Rec("aBC", "second")), 0);
  std::string record;
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "ABC ", record), 0);
  EXPECT_EQ(record.substr(8, 5), "first");
  EXPECT_EQ(f.KeyBuffer().substr(0, 4), "Abc ");  // the stored key, not its image
}

TEST_P(RecordManager, ShortBuffers) {
  RecordFile& f = Filled({"0010", "0020", "0030"});
  // A data buffer shorter than the record: 22, its first bytes, and the position moves.
  const RawRead shortData = Raw(f, kOpGetEqual, 0, "0020", 6);
  ASSERT_EQ(shortData.status, kStatusDataBufferTooShort);
  EXPECT_EQ(shortData.record, "0020  ");
  EXPECT_EQ(shortData.buffer[6], ' ');  // nothing past the length given
  std::string record;
  ASSERT_EQ(f.Next(record), 0);
  EXPECT_EQ(record.substr(0, 4), "0030");
  // A key buffer shorter than the key: 21, nothing moves.
  EXPECT_EQ(Raw(f, kOpGetFirst, 0, "", 1536, 3).status, kStatusKeyBufferTooShort);
  ASSERT_EQ(f.Step(false, record), 0);
  EXPECT_EQ(record.substr(0, 4), "0020");
  // Writes take exactly one record.
  EXPECT_EQ(f.Insert(Rec("0040").substr(0, 15)), kStatusDataBufferTooShort);
  EXPECT_EQ(f.Insert(Rec("0040") + "x"), kStatusDataBufferTooShort);
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0040", record), kStatusKeyNotFound);
  // Get Position needs 4 bytes.
  ASSERT_EQ(f.First(record), 0);
  std::array<uint8_t, 4> position{};
  uint32_t length = 3;
  EXPECT_EQ(BTRCALL(kOpGetPosition, f.PositionBlock(), position.data(), &length, nullptr, 0, 0),
            kStatusDataBufferTooShort);
}

TEST_P(RecordManager, PositionsAndDirectReads) {
  RecordFile& f = Filled({"0030", "0010", "0020"});
  std::string record;
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0010", record), 0);
  const uint32_t pos = PositionOf(f);
  EXPECT_EQ(pos, 2u);  // the second record inserted
  ASSERT_EQ(f.Last(record), 0);
  ASSERT_EQ(f.GetDirect(pos, record), 0);
  EXPECT_EQ(record.substr(0, 4), "0010");
  ASSERT_EQ(f.Next(record), 0);  // the direct read set the position
  EXPECT_EQ(record.substr(0, 4), "0020");
  EXPECT_EQ(f.GetDirect(0, record), kStatusInvalidRecordAddress);
  EXPECT_EQ(f.GetDirect(99, record), kStatusInvalidRecordAddress);
  // A negative position as the bytes of a 32-bit integer.
  EXPECT_EQ(f.GetDirect(static_cast<uint32_t>(-5), record), kStatusInvalidRecordAddress);
  EXPECT_EQ(f.GetDirect(1, record, 3), kStatusInvalidKeyNumber);
}

TEST_P(RecordManager, UpdateAndDelete) {
  FileSpec spec = SmallSpec();  // key 0 may not change
  spec.keys.push_back(KeySpec{{Segment(5, 4, kKeyModifiable | kKeyDuplicates)}});
  ASSERT_EQ(Create(dir / "u.dat", spec), 0);
  RecordFile f;
  ASSERT_EQ(f.Open(dir / "u.dat"), 0);
  EXPECT_EQ(f.Update(Rec("0001")), kStatusInvalidPositioning);
  EXPECT_EQ(f.Delete(), kStatusInvalidPositioning);
  for (const char* k : {"0001", "0002", "0003"}) ASSERT_EQ(f.Insert(Rec(k, "", k)), 0);

  std::string record;
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0002", record), 0);
  EXPECT_EQ(f.Update(Rec("0002", "changed", "0002")), 0);
  EXPECT_EQ(f.Update(Rec("0009", "changed", "0002")), kStatusKeyNotModifiable);
  EXPECT_EQ(f.Update(Rec("0002", "changed", "0003")), 0);  // key 1 may change
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0002", record), 0);
  EXPECT_EQ(record.substr(8, 7), "changed");

  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0002", record), 0);
  ASSERT_EQ(f.Delete(), 0);
  EXPECT_EQ(f.Delete(), kStatusInvalidPositioning);
  EXPECT_EQ(PositionOf(f), 0u);
  ASSERT_EQ(f.Next(record), 0);  // goes on from the deleted record
  EXPECT_EQ(record.substr(0, 4), "0003");
  ASSERT_EQ(f.Delete(), 0);
  ASSERT_EQ(f.Step(false, record), 0);
  EXPECT_EQ(record.substr(0, 4), "0001");
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0002", record), kStatusKeyNotFound);
  // A new record always takes a position above every record there is, so duplicates
  // stay in insertion order after deletes.
  ASSERT_EQ(f.Insert(Rec("0005", "new", "0001")), 0);
  EXPECT_EQ(PositionOf(f), 2u);
  ASSERT_EQ(f.Get(kOpGetEqual, 1, "0001", record), 0);
  EXPECT_EQ(record.substr(0, 4), "0001");
  ASSERT_EQ(f.Next(record, 1), 0);
  EXPECT_EQ(record.substr(0, 4), "0005");
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0001", record), 0);
  ASSERT_EQ(f.Delete(), 0);
  ASSERT_EQ(f.Insert(Rec("0006", "", "0001")), 0);
  EXPECT_EQ(PositionOf(f), 3u);
  ASSERT_EQ(f.Last(record, 1), 0);
  EXPECT_EQ(record.substr(0, 4), "0006");
}

TEST_P(RecordManager, ReadOnlyOpenRefusesWrites) {
  RecordFile& f = Filled({"0001"});
  ASSERT_EQ(f.Close(), 0);
  ASSERT_EQ(f.Open(dir / "f.dat", kOpenReadOnly), 0);
  std::string record;
  ASSERT_EQ(f.First(record), 0);
  EXPECT_EQ(f.Insert(Rec("0002")), kStatusAccessDenied);
  EXPECT_EQ(f.Update(Rec("0001", "x")), kStatusAccessDenied);
  EXPECT_EQ(f.Delete(), kStatusAccessDenied);
  RecordFile other;
  EXPECT_EQ(other.Open(dir / "f.dat", -7), kStatusInvalidOperation);
}

TEST_P(RecordManager, TransactionsCommitOrUndoEveryWrite) {
  RecordFile& f = Filled({"0001"});
  EXPECT_EQ(EndTransaction(), kStatusNoTransaction);
  EXPECT_EQ(AbortTransaction(), kStatusNoTransaction);

  ASSERT_EQ(BeginTransaction(), 0);
  EXPECT_EQ(BeginTransaction(), kStatusTransactionActive);
  ASSERT_EQ(f.Insert(Rec("0002")), 0);
  std::string record;
  ASSERT_EQ(f.Get(kOpGetEqual, 0, "0001", record), 0);
  ASSERT_EQ(f.Delete(), 0);
  EXPECT_EQ(f.Close(), kStatusNotInTransaction);
  ASSERT_EQ(f.First(record), 0);  // the transaction sees its own writes
  EXPECT_EQ(record.substr(0, 4), "0002");
  ASSERT_EQ(AbortTransaction(), 0);
  ASSERT_EQ(f.First(record), 0);
  EXPECT_EQ(record.substr(0, 4), "0001");
  EXPECT_EQ(f.Next(record), kStatusEndOfFile);

  // A lock bias on Begin Transaction.
  ASSERT_EQ(BTRCALL(kOpBeginTransaction + 200, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
  ASSERT_EQ(f.Insert(Rec("0003")), 0);
  ASSERT_EQ(EndTransaction(), 0);
  ASSERT_EQ(f.Close(), 0);
  ASSERT_EQ(f.Open(dir / "f.dat"), 0);
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0003", record), 0);

  // Reset undoes an open transaction and closes every file.
  ASSERT_EQ(BeginTransaction(), 0);
  ASSERT_EQ(f.Insert(Rec("0004")), 0);
  ASSERT_EQ(ResetRecordManager(), 0);
  EXPECT_EQ(f.First(record), kStatusFileNotOpen);
  ASSERT_EQ(f.Open(dir / "f.dat"), 0);
  EXPECT_EQ(f.Get(kOpGetEqual, 0, "0004", record), kStatusKeyNotFound);
  EXPECT_EQ(EndTransaction(), kStatusNoTransaction);
}

TEST_P(RecordManager, PositionBlocksThatNameNoOpenFile) {
  RecordFile& f = Filled({"0001"});
  std::array<uint8_t, kPositionBlockSize> copy{};
  std::memcpy(copy.data(), f.PositionBlock(), copy.size());
  auto readWith = [](uint8_t* block) {
    std::array<uint8_t, 1536> data{};
    std::array<uint8_t, 256> key{};
    uint32_t length = data.size();
    return BTRCALL(kOpGetFirst, block, data.data(), &length, key.data(), 255, 0);
  };
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(readWith(f.PositionBlock()), kStatusFileNotOpen);
  EXPECT_EQ(readWith(copy.data()), kStatusFileNotOpen);  // a stale copy
  ASSERT_EQ(f.Open(dir / "f.dat"), 0);                   // same slot, new serial
  EXPECT_EQ(readWith(copy.data()), kStatusFileNotOpen);
  std::array<uint8_t, kPositionBlockSize> garbage{};
  garbage.fill(0xAB);
  EXPECT_EQ(readWith(garbage.data()), kStatusFileNotOpen);
  EXPECT_EQ(BTRCALL(kOpClose, garbage.data(), nullptr, nullptr, nullptr, 0, 0), kStatusFileNotOpen);
  EXPECT_EQ(BTRCALL(kOpGetFirst, nullptr, nullptr, nullptr, nullptr, 0, 0), kStatusFileNotOpen);
  EXPECT_EQ(BTRCALL(99, f.PositionBlock(), nullptr, nullptr, nullptr, 0, 0),
            kStatusInvalidOperation);
  EXPECT_EQ(BTRCALL(505, f.PositionBlock(), nullptr, nullptr, nullptr, 0, 0),
            kStatusInvalidOperation);
  EXPECT_NE(RecordStatusText(kStatusKeyNotFound).find("not found"), std::string::npos);
  EXPECT_EQ(RecordStatusText(777), "unknown status 777");
  // Each text is the caller's own: the next unknown status does not change it.
  const std::string first = RecordStatusText(778);
  const std::string second = RecordStatusText(31999);
  EXPECT_EQ(first, "unknown status 778");
  EXPECT_EQ(second, "unknown status 31999");
}

TEST_P(SqliteRecordFiles, OpenGivesAStatusForEveryBadFile) {
  RecordFile& good = Filled({"0001", "0002"});
  ASSERT_EQ(good.Close(), 0);
  const std::string valid = *testing_support::ReadFile(dir / "f.dat");

  // Many records, so that cutting the file in half loses pages.
  ASSERT_EQ(Create(dir / "big.dat", SmallSpec()), 0);
  RecordFile big;
  ASSERT_EQ(big.Open(dir / "big.dat"), 0);
  ASSERT_EQ(BeginTransaction(), 0);
  for (int i = 0; i < 3000; ++i) {
    char k[5];
    std::snprintf(k, sizeof k, "%04d", i);
    ASSERT_EQ(big.Insert(Rec(k, "payload")), 0);
  }
  ASSERT_EQ(EndTransaction(), 0);
  ASSERT_EQ(big.Close(), 0);
  const std::string bigBytes = *testing_support::ReadFile(dir / "big.dat");
  ASSERT_GT(bigBytes.size(), 8192u);

  WriteFile(dir / "text.dat", "just some text, not a record file\r\n");
  WriteFile(dir / "empty.dat", "");
  WriteFile(dir / "header.dat", valid.substr(0, 60));
  WriteFile(dir / "cut.dat", bigBytes.substr(0, bigBytes.size() / 2));
  WriteFile(dir / "noise.dat", std::string("SQLite format 3\0", 16) + std::string(4000, '\x5A'));
  ::mkdir((dir / "folder.dat").c_str(), 0755);
  // A database of someone else's.
  ASSERT_EQ(std::system(("sqlite3 '" + dir / "other.dat" +
                         "' 'CREATE TABLE t(x); INSERT INTO t VALUES(1);' 2>/dev/null")
                            .c_str()),
            0);
  // One of ours with an object added behind its back.
  WriteFile(dir / "trigger.dat", valid);
  ASSERT_EQ(std::system(("sqlite3 '" + dir / "trigger.dat" +
                         "' 'CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM "
                         "records; END;' 2>/dev/null")
                            .c_str()),
            0);

  struct Case {
    const char* name;
    int16_t status;
  } cases[] = {
      {"missing.dat", kStatusFileNotFound},
      {"text.dat", kStatusNotARecordFile},
      {"empty.dat", kStatusNotARecordFile},
      {"header.dat", kStatusIoError},
      {"cut.dat", kStatusIoError},
      {"noise.dat", kStatusIoError},
      {"folder.dat", kStatusInvalidFileName},
      {"other.dat", kStatusNotARecordFile},
      {"trigger.dat", kStatusNotARecordFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile f;
    std::string record;
    EXPECT_EQ(f.Open(dir / c.name), c.status);
    EXPECT_EQ(f.First(record), kStatusFileNotOpen);
  }
  // Opening never changed a file it refused.
  EXPECT_EQ(*testing_support::ReadFile(dir / "text.dat"), "just some text, not a record file\r\n");
  EXPECT_EQ(testing_support::ReadFile(dir / "empty.dat")->size(), 0u);
  EXPECT_EQ(RawOpen(""), kStatusInvalidFileName);
}

TEST_P(SqliteRecordFiles, TheShellSeesTheTables) {
  RecordFile& f = Filled({"0001"});
  ASSERT_EQ(f.Close(), 0);
  FILE* p = ::popen(("sqlite3 '" + dir / "f.dat" + "' .tables").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  std::string out;
  while (std::fgets(line, sizeof line, p)) out += line;
  ASSERT_EQ(::pclose(p), 0);
  EXPECT_NE(out.find("key_segments"), std::string::npos);
  EXPECT_NE(out.find("meta"), std::string::npos);
  EXPECT_NE(out.find("records"), std::string::npos);
  // The file is still ours after the shell has looked at it.
  EXPECT_EQ(f.Open(dir / "f.dat"), 0);
}

TEST_P(PostgresRecordFiles, OpenGivesAStatusForEverySchemaNotLaidOutByCreate) {
  struct Case {
    const char* name;
    const char* change;  // SQL run on the file's schema, named $S
    int16_t status;
  } cases[] = {
      {"trigger.dat",
       "CREATE FUNCTION $S.f() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'; "
       "CREATE TRIGGER t BEFORE INSERT ON $S.records FOR EACH ROW EXECUTE FUNCTION $S.f()",
       kStatusNotARecordFile},
      {"rule.dat", "CREATE RULE r AS ON INSERT TO $S.records DO INSTEAD NOTHING",
       kStatusNotARecordFile},
      {"column.dat", "ALTER TABLE $S.records ADD COLUMN extra integer", kStatusNotARecordFile},
      {"index.dat", "DROP INDEX $S.records_k0", kStatusNotARecordFile},
      {"records.dat", "DROP TABLE $S.records", kStatusNotARecordFile},
      {"meta.dat", "DELETE FROM $S.meta", kStatusNotARecordFile},
      {"twometa.dat", "INSERT INTO $S.meta SELECT * FROM $S.meta", kStatusNotARecordFile},
      {"name.dat", "UPDATE $S.meta SET name = 'another/file.dat'", kStatusNotARecordFile},
      {"format.dat", "UPDATE $S.meta SET format = 7", kStatusNotARecordFile},
      {"length.dat", "UPDATE $S.meta SET recordlength = 70000", kStatusNotARecordFile},
      {"segments.dat", "DELETE FROM $S.key_segments", kStatusNotARecordFile},
      {"segspec.dat", "UPDATE $S.key_segments SET spec = '\\x00'", kStatusNotARecordFile},
      {"position.dat",
       "ALTER TABLE $S.records DROP CONSTRAINT records_pos_check; "
       "UPDATE $S.records SET pos = 4294967296",
       kStatusNotARecordFile},
      {"empty.dat", "DROP TABLE $S.records, $S.meta, $S.key_segments", kStatusNotARecordFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    ASSERT_EQ(Create(path, SmallSpec()), 0);
    RecordFile f;
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Insert(Rec("0001")), 0);
    ASSERT_EQ(f.Close(), 0);
    std::string sql = c.change;
    for (size_t at = sql.find("$S"); at != std::string::npos; at = sql.find("$S")) {
      sql.replace(at, 2, Schema(path));
    }
    Sql(sql);
    EXPECT_EQ(f.Open(path), c.status);
    std::string record;
    EXPECT_EQ(f.First(record), kStatusFileNotOpen);
  }
  // A schema of the same name made by someone else is not a record file either, and
  // Create does not take it over.
  Sql("CREATE SCHEMA " + Schema(dir / "other.dat") + "; CREATE TABLE " + Schema(dir / "other.dat") +
      ".t(x integer)");
  RecordFile f;
  EXPECT_EQ(f.Open(dir / "other.dat"), kStatusNotARecordFile);
  EXPECT_EQ(Create(dir / "other.dat", SmallSpec()), kStatusFileExists);
  EXPECT_EQ(RawOpen(""), kStatusInvalidFileName);
}

TEST_P(PostgresRecordFiles, AServerThatCannotBeReachedGives20AtOpenAndCreate) {
  // The test's own server on a port nobody listens on, its database missing, a role
  // that does not exist, and a string that is no connection string.
  const std::string good = engine->conninfo();
  const std::string missingDatabase = testing_support::WithDatabase(good, "zur_no_such_db");
  const std::string cases[] = {
      "host=127.0.0.1 port=1 dbname=zur connect_timeout=5",
      missingDatabase,
      good + " user=zur_no_such_role",
      "this is = not a connection string",
  };
  for (const std::string& conninfo : cases) {
    SCOPED_TRACE(conninfo);
    SetRecordManagerDatabase(conninfo.c_str());
    RecordFile f;
    EXPECT_EQ(f.Open(dir / "f.dat"), kStatusManagerInactive);
    EXPECT_NE(RecordManagerConnectionError(), "");
    EXPECT_EQ(Create(dir / "f.dat", SmallSpec()), kStatusManagerInactive);
    std::string record;
    EXPECT_EQ(f.First(record), kStatusFileNotOpen);
  }
  EXPECT_NE(RecordStatusText(kStatusManagerInactive).find("server"), std::string::npos);
  // Back on the test's database, the same file is simply missing.
  SetRecordManagerDatabase(good.c_str());
  RecordFile f;
  EXPECT_EQ(f.Open(dir / "f.dat"), kStatusFileNotFound);
  SetRecordManagerDatabase(nullptr);
}

TEST_P(PostgresRecordFiles, AFileIsNamedByItsPathUnderTheRootWhicheverWayItIsWritten) {
  ::mkdir((dir / "DADES").c_str(), 0755);
  SetRecordManagerRoot(dir.path().c_str());
  ASSERT_EQ(Create(dir.path() + "DADES\\CobramH.dat", SmallSpec()), 0);
  RecordFile f;
  ASSERT_EQ(f.Open(dir / "dades/cobramh.dat"), 0);
  ASSERT_EQ(f.Insert(Rec("0001")), 0);
  ASSERT_EQ(f.Close(), 0);
  // The same file from another folder, by its name relative to the current folder.
  {
    testing_support::ScopedCurrentDir here(dir / "DADES");
    ASSERT_EQ(f.Open("COBRAMH.DAT"), 0);
    std::string record;
    EXPECT_EQ(f.First(record), 0);
    ASSERT_EQ(f.Close(), 0);
  }
  // Another installation root on the same database shares the file: the name is
  // relative to the root.
  TempDir other;
  SetRecordManagerRoot(other.path().c_str());
  ASSERT_EQ(f.Open(other.path() + "dades/CobramH.dat"), 0);
  std::string record;
  EXPECT_EQ(f.First(record), 0);
  EXPECT_EQ(record.substr(0, 4), "0001");
  ASSERT_EQ(f.Close(), 0);
  SetRecordManagerRoot(nullptr);
}

}  // namespace
