// The SQLite engine of the record manager: each record file is one SQLite database
// (the file keeps its own name, usually name.dat) holding
//   meta          record length, page size, file flags, alternate collating sequence
//   key_segments  the key segments as given at Create (decoded, and the raw 16 bytes)
//   records       pos INTEGER PRIMARY KEY, data and one key-image column k0, k1, ...
//                 per key, each with an index.
// The databases run in WAL mode, so a reader goes on while another program writes; a
// database another program holds locked gives 85 (open) or 84 (any other operation)
// after a bounded wait.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/path.h"
#include "recman/record_status.h"
#include "recman/record_store.h"
#include "recman/record_store_layout.h"

namespace recman {
namespace {

constexpr int kMaxBlobBytes = 1 << 16;

// Reads four bytes as a big-endian unsigned number, the byte order of the SQLite file header. For
// example, the bytes 00 00 10 00 give 4096.
uint32_t GetBig32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Finalizes a statement that exists and then nulls the pointer, so calling it twice on one slot,
// or on a slot that was never prepared, does nothing.
void Finalize(sqlite3_stmt*& s) {
  if (s != nullptr) sqlite3_finalize(s);
  s = nullptr;
}

// Every statement is prepared with the persistent hint, because most live as long as the file. The
// -1 length makes SQLite read the SQL up to its terminating NUL.
int Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** stmt) {
  return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
}

[[nodiscard]] int16_t StatusFromSqlite(int rc, Phase phase);

// Cached statements of one key, prepared at open; in the order of RowQuery.
using KeyStatements = std::array<sqlite3_stmt*, kRowQueryCount>;
// Turns a RowQuery into its index in KeyStatements, so the cached statement for a query sits at
// the position of its enum value.
constexpr size_t Slot(RowQuery query) {
  return static_cast<size_t>(query);
}

// One open record file. Open fills db, spec and the cached statements once, in that order. Each
// row operation then steps a cached statement and resets it, so no statement stays active between
// calls. The destructor releases everything, including after a half-finished open.
class SqliteFile final : public RecordStore {
 public:
  ~SqliteFile() override;
  int16_t Query(int key, RowQuery query, const std::string& image, int64_t pos, size_t want,
                std::vector<StoredRow>& rows, size_t& n) override;
  int16_t Insert(const uint8_t* record, const std::vector<std::string>& images,
                 int64_t& pos) override;
  int16_t ReadData(int64_t pos, std::string& data, bool& found) override;
  int16_t Update(int64_t pos, const uint8_t* record, const std::vector<std::string>& images,
                 bool& changed) override;
  int16_t Delete(int64_t pos, bool& changed) override;
  int16_t Count(uint64_t writeGeneration, int64_t& count) override;
  int16_t JoinTransaction() override;
  int16_t FinishTransaction(bool commit) override;
  void SetBusyTimeout(int milliseconds) override { sqlite3_busy_timeout(db, milliseconds); }
  bool Holds(const std::string& engineName) const override;

  // Owned connection; closed only by the destructor.
  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = false;
  FileSpec spec;
  // One array of cached statements per key, indexed by key number and then by Slot(query).
  std::vector<KeyStatements> keyStatements;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* dataAt = nullptr;
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* dataVersion = nullptr;

  // Last count(*) result, or -1 when none is cached. It is valid only while both the data_version
  // and the caller's write generation still equal the two values stored beside it.
  int64_t cachedCount = -1;
  int64_t cachedCountVersion = 0;
  uint64_t cachedCountGeneration = 0;

 private:
  [[nodiscard]] int16_t ReadRow(sqlite3_stmt* s, size_t imageLength, StoredRow& row) const;
  void BindImages(sqlite3_stmt* s, const uint8_t* record, const std::vector<std::string>& images);
};

// Finalizes every cached statement before closing the connection. sqlite3_close_v2 also accepts a
// null db, which happens when open failed before a connection existed.
SqliteFile::~SqliteFile() {
  for (auto& perKey : keyStatements) {
    for (sqlite3_stmt*& s : perKey) Finalize(s);
  }
  Finalize(insert);
  Finalize(update);
  Finalize(erase);
  Finalize(dataAt);
  Finalize(count);
  Finalize(dataVersion);
  if (db != nullptr) sqlite3_close_v2(db);
  db = nullptr;
}

// The one place where SQLite's result codes become record-manager statuses.
int16_t StatusFromSqlite(int rc, Phase phase) {
  // Extended result codes are on, so the low byte selects the primary code. For example,
  // SQLITE_CONSTRAINT_UNIQUE (2067) masks to 19, SQLITE_CONSTRAINT, and the full code then picks
  // the status.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kStatusSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // A busy or locked database during a row operation is reported as a locked record. During
      // open or create it is reported as a locked file.
      return phase == Phase::kAccess ? kStatusRecordLocked : kStatusFileLocked;
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        return kStatusDuplicateKey;
      }
      // The position check of the records table: no position number left.
      if (rc == SQLITE_CONSTRAINT_CHECK) return kStatusDiskFull;
      return kStatusIoError;
    case SQLITE_FULL:
      return phase == Phase::kCreate ? kStatusCreateIoError : kStatusDiskFull;
    case SQLITE_NOTADB:
      return kStatusNotARecordFile;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kStatusAccessDenied;
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
      // Our own statements fail only on a database laid out otherwise.
      return phase == Phase::kCreate ? kStatusCreateIoError : kStatusNotARecordFile;
    default:  // SQLITE_CORRUPT, SQLITE_IOERR, SQLITE_CANTOPEN, SQLITE_NOMEM, ...
      return phase == Phase::kCreate ? kStatusCreateIoError : kStatusIoError;
  }
}

// One row of sqlite_master. Defaulted equality lets a whole schema be compared as a vector.
struct SchemaEntry {
  std::string type, name, table, sql;
  bool operator==(const SchemaEntry&) const = default;
};

// Every object Create makes, in name order; Open accepts a database only when its
// schema is exactly this (plus statistics tables an ANALYZE may add).
std::vector<SchemaEntry> ExpectedSchema(const FileSpec& spec) {
  std::vector<SchemaEntry> out;
  out.push_back({"table", "key_segments", "key_segments",
                 "CREATE TABLE key_segments(keyNumber INTEGER NOT NULL, segmentNumber INTEGER "
                 "NOT NULL, position INTEGER NOT NULL, length INTEGER NOT NULL, flags INTEGER "
                 "NOT NULL, spec BLOB NOT NULL)"});
  out.push_back({"table", "meta", "meta",
                 "CREATE TABLE meta(format INTEGER NOT NULL, recordLength INTEGER NOT NULL, "
                 "pageSize INTEGER NOT NULL, fileFlags INTEGER NOT NULL, keyCount INTEGER NOT "
                 "NULL, alternate BLOB)"});
  // The CHECK limits pos to 1 through 2147483647 and data to exactly recordLength bytes. A row of
  // any other length cannot be stored.
  std::string records =
      "CREATE TABLE records(pos INTEGER PRIMARY KEY CHECK (pos BETWEEN 1 AND 2147483647), "
      "data BLOB NOT NULL CHECK (length(data) = " +
      std::to_string(spec.recordLength) + ")";
  for (size_t k = 0; k < spec.keys.size(); ++k) records += ", " + KeyColumn(k) + " BLOB NOT NULL";
  records += ")";
  out.push_back({"table", "records", "records", records});
  std::vector<SchemaEntry> indexes;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    // Whether a key allows duplicates is read from the flags of its first segment only. That
    // choice makes the index either plain or unique.
    const bool duplicates = (spec.keys[k].segments.front().flags & kKeyDuplicates) != 0;
    std::string name = "records_" + KeyColumn(k);
    indexes.push_back({"index", name, "records",
                       std::string(duplicates ? "CREATE INDEX " : "CREATE UNIQUE INDEX ") + name +
                           " ON records(" + KeyColumn(k) + ")"});
  }
  for (auto& e : indexes) out.push_back(e);
  // Sorted by name to line up with the ORDER BY name read in LoadSchema. With eleven keys,
  // records_k10 sorts before records_k2 on both sides, so the comparison still matches.
  std::sort(out.begin(), out.end(),
            [](const SchemaEntry& a, const SchemaEntry& b) { return a.name < b.name; });
  return out;
}

// A database file shorter than its own header says was cut short. Only decided when
// no write-ahead log holds pages the file does not have yet.
bool LooksCutShort(const std::string& path, long long fileSize) {
  struct stat walInfo {};
  // A non-empty write-ahead log may hold the pages that finish the file, so the file is not judged
  // at all then.
  if (::stat((path + "-wal").c_str(), &walInfo) == 0 && walInfo.st_size > 0) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t header[100];
  ssize_t n = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
  // The header stores the page size big-endian at offset 16. The value 1 means 65536, which does
  // not fit in two bytes.
  uint32_t pageSize = (static_cast<uint32_t>(header[16]) << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  const uint32_t changeCounter = GetBig32(header + 24);
  const uint32_t pageCount = GetBig32(header + 28);
  const uint32_t validFor = GetBig32(header + 92);
  // The page count in the header counts only when the change counter equals the version-valid-for
  // number. Otherwise, or when it is zero, no judgment is made.
  if (pageCount == 0 || changeCounter != validFor) return false;
  // Computed in 64 bits. For example, 10 pages of 4096 bytes need 40960 bytes, so a 32768-byte
  // file is cut short.
  return static_cast<long long>(pageCount) * pageSize > fileSize;
}

// Reads the meta row and the key_segments rows into f.spec, checked.
[[nodiscard]] int16_t LoadSpec(SqliteFile& f) {
  sqlite3* db = f.db;
  sqlite3_stmt* s = nullptr;
  int16_t status = kStatusSuccess;
  StoredLayout stored;

  // meta: one row.
  int rc = Prepare(db,
                   "SELECT format, recordLength, pageSize, fileFlags, keyCount, alternate "
                   "FROM meta",
                   &s);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc, Phase::kOpen);
  rc = sqlite3_step(s);
  // The meta table must hold exactly one row. No row, or a second row, makes the file not a record
  // file.
  if (rc == SQLITE_ROW) {
    stored.format = sqlite3_column_int64(s, 0);
    stored.recordLength = sqlite3_column_int64(s, 1);
    stored.pageSize = sqlite3_column_int64(s, 2);
    stored.fileFlags = sqlite3_column_int64(s, 3);
    stored.keyCount = sqlite3_column_int64(s, 4);
    // Alternate must be a BLOB or NULL. A zero-length BLOB has a null pointer, yet it is still
    // stored as a present but empty sequence.
    if (sqlite3_column_type(s, 5) == SQLITE_BLOB) {
      const int bytes = sqlite3_column_bytes(s, 5);
      const void* blob = sqlite3_column_blob(s, 5);
      stored.alternate.emplace(blob != nullptr ? static_cast<const char*>(blob) : "",
                               blob != nullptr ? static_cast<size_t>(bytes) : 0);
    } else if (sqlite3_column_type(s, 5) != SQLITE_NULL) {
      status = kStatusNotARecordFile;
    }
    if (status == kStatusSuccess) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        status = kStatusNotARecordFile;
      } else if (rc != SQLITE_DONE) {
        status = StatusFromSqlite(rc, Phase::kOpen);
      }
    }
  } else {
    status = rc == SQLITE_DONE ? kStatusNotARecordFile : StatusFromSqlite(rc, Phase::kOpen);
  }
  sqlite3_finalize(s);
  s = nullptr;
  if (status != kStatusSuccess) return status;

  // key_segments: the raw descriptions, in key and segment order.
  rc = Prepare(db,
               "SELECT keyNumber, segmentNumber, spec FROM key_segments "
               "ORDER BY keyNumber, segmentNumber",
               &s);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc, Phase::kOpen);
  // At most kMaxStoredSegmentRows rows are read. Stopping at the cap leaves rc at SQLITE_ROW,
  // which is accepted, and FileSpecOfStoredLayout then judges what was read.
  while (stored.segments.size() < kMaxStoredSegmentRows && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (sqlite3_column_type(s, 2) != SQLITE_BLOB) {
      status = kStatusNotARecordFile;
      break;
    }
    const int bytes = sqlite3_column_bytes(s, 2);
    const void* blob = sqlite3_column_blob(s, 2);
    stored.segments.push_back(
        {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
         blob != nullptr ? std::string(static_cast<const char*>(blob), static_cast<size_t>(bytes))
                         : std::string()});
  }
  if (status == kStatusSuccess && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    status = StatusFromSqlite(rc, Phase::kOpen);
  }
  sqlite3_finalize(s);
  if (status != kStatusSuccess) return status;
  // Turns the stored rows into f.spec. That function's status becomes the result.
  return FileSpecOfStoredLayout(stored, f.spec);
}

// Loads the spec first, because the expected schema is built from it. Then it requires
// sqlite_master to match that schema entry for entry.
[[nodiscard]] int16_t LoadSchema(SqliteFile& f) {
  int16_t status = LoadSpec(f);
  if (status != kStatusSuccess) return status;
  sqlite3* db = f.db;
  sqlite3_stmt* s = nullptr;
  int rc;

  // The schema must be exactly what Create makes.
  rc = Prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name", &s);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc, Phase::kOpen);
  std::vector<SchemaEntry> found;
  auto text = [&](int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    SchemaEntry e{text(0), text(1), text(2), text(3)};
    // Statistics tables added by ANALYZE are skipped, so analyzing a record file does not make it
    // unreadable.
    if (e.type == "table" && e.name.rfind("sqlite_stat", 0) == 0) continue;
    // Stops reading an oversized schema early. Any surplus entry already makes the comparison
    // below fail.
    if (found.size() > 2 * kMaxKeys + 8) break;
    found.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) status = StatusFromSqlite(rc, Phase::kOpen);
  sqlite3_finalize(s);
  if (status != kStatusSuccess) return status;
  if (found != ExpectedSchema(f.spec)) return kStatusNotARecordFile;

  return kStatusSuccess;
}

// Prepares the fixed statements and one statement per key and query. A failure leaves the
// statements already prepared in f, and the destructor finalizes them.
[[nodiscard]] int16_t PrepareStatements(SqliteFile& f) {
  const size_t keyCount = f.spec.keys.size();
  const RowColumns row = RowColumnsOf(keyCount, ParameterStyle::kQuestion);
  struct Item {
    sqlite3_stmt** stmt;
    std::string sql;
  };
  std::vector<Item> items;
  items.push_back({&f.insert, "INSERT INTO records(data" + row.columns + ") VALUES (" + row.record +
                                  row.values + ")"});
  items.push_back({&f.update, "UPDATE records SET data = " + row.record + row.sets +
                                  " WHERE pos = " + row.pos});
  items.push_back({&f.erase, "DELETE FROM records WHERE pos = ?1"});
  items.push_back({&f.dataAt, "SELECT data FROM records WHERE pos = ?1"});
  items.push_back({&f.count, "SELECT count(*) FROM records"});
  items.push_back({&f.dataVersion, "PRAGMA data_version"});

  // Sized before any address is taken. The items below hold pointers into these arrays, which
  // would dangle if the vector grew afterwards.
  f.keyStatements.assign(keyCount, {});
  for (size_t k = 0; k < keyCount; ++k) {
    for (int q = 0; q < kRowQueryCount; ++q) {
      const auto query = static_cast<RowQuery>(q);
      items.push_back({&f.keyStatements[k][Slot(query)],
                       KeyQuerySql("records", k, query, ParameterStyle::kQuestion)});
    }
  }
  for (Item& item : items) {
    int rc = Prepare(f.db, item.sql, item.stmt);
    if (rc != SQLITE_OK) return StatusFromSqlite(rc, Phase::kOpen);
  }
  return kStatusSuccess;
}

// Rejects a file whose positions fall outside 1 through kMaxRecordPosition. An empty table gives
// NULL for min and max and is accepted.
[[nodiscard]] int16_t CheckPositions(SqliteFile& f) {
  sqlite3_stmt* s = nullptr;
  int rc = Prepare(f.db, "SELECT min(pos), max(pos) FROM records", &s);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc, Phase::kOpen);
  int16_t status = kStatusSuccess;
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    if (sqlite3_column_type(s, 0) != SQLITE_NULL &&
        (sqlite3_column_int64(s, 0) < 1 || sqlite3_column_int64(s, 1) > kMaxRecordPosition)) {
      status = kStatusNotARecordFile;
    }
  } else {
    status = StatusFromSqlite(rc, Phase::kOpen);
  }
  sqlite3_finalize(s);
  return status;
}

// Applied to every connection this file opens. Extended codes feed StatusFromSqlite. The length
// limit refuses any value over 65536 bytes. The remaining settings stop a database file's schema
// from adding triggers or views, or from running untrusted schema functions.
void ConfigureConnection(sqlite3* db, int busyTimeout) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyTimeout);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxBlobBytes);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

// A read-only connection cannot change the journal mode, so its file is used in whatever mode it
// has. Otherwise WAL is set only when the file is not already in it.
[[nodiscard]] int16_t EnsureWal(SqliteFile& f) {
  if (f.readOnly) return kStatusSuccess;
  sqlite3_stmt* s = nullptr;
  int rc = Prepare(f.db, "PRAGMA journal_mode", &s);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc, Phase::kOpen);
  bool wal = false;
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    wal = t != nullptr && std::strcmp(reinterpret_cast<const char*>(t), "wal") == 0;
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc, Phase::kOpen);
  if (wal) return kStatusSuccess;
  rc = sqlite3_exec(f.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  return StatusFromSqlite(rc, Phase::kOpen);
}

}  // namespace

// The file checks run before SQLite opens anything. These checks are existence, regular file,
// access rights, a non-empty file and a complete file. An empty file would otherwise be opened as
// a new empty database.
int16_t OpenSqliteStore(const std::string& name, bool readOnly, int busyTimeout,
                        std::unique_ptr<RecordStore>& store, FileSpec& spec) {
  const std::string path = platform::ResolvePath(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Any stat failure other than EACCES counts as a missing file.
    return (errno == EACCES) ? kStatusAccessDenied : kStatusFileNotFound;
  }
  if (!S_ISREG(info.st_mode)) return kStatusInvalidFileName;
  if (::access(path.c_str(), readOnly ? R_OK : (R_OK | W_OK)) != 0) return kStatusAccessDenied;
  if (info.st_size == 0) return kStatusNotARecordFile;
  if (LooksCutShort(path, info.st_size)) return kStatusIoError;

  auto f = std::make_unique<SqliteFile>();
  f->path = path;
  f->readOnly = readOnly;
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(path.c_str(), &f->db, flags, nullptr);
  // sqlite3_open_v2 may return a handle even when it fails. The handle stays in f and is closed by
  // the destructor.
  if (rc == SQLITE_OK) ConfigureConnection(f->db, busyTimeout);
  int16_t status = StatusFromSqlite(rc, Phase::kOpen);
  // The order matters. The schema gives the key count that the statements need, and the positions
  // are checked last, on a connection that is fully set up.
  if (status == kStatusSuccess) status = LoadSchema(*f);
  if (status == kStatusSuccess) status = EnsureWal(*f);
  if (status == kStatusSuccess) status = PrepareStatements(*f);
  if (status == kStatusSuccess) status = CheckPositions(*f);
  if (status != kStatusSuccess) return status;  // the destructor closes the database
  spec = f->spec;
  store = std::move(f);
  return kStatusSuccess;
}

namespace {

// A path that is already gone counts as removed.
bool RemoveIfPresent(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Makes sure no other program has the database at path open before it is removed: its
// later writes would go on into the removed file and be lost. Every connection to a
// database in WAL mode holds a shared lock on the database file for as long as it is
// open, so its exclusive lock is had only when no other connection exists. A
// connection in exclusive locking mode wants that lock before its first read; it comes
// back in `lock` (to be closed by the caller once the files are gone), so that nobody
// opens the database in between. 85 when another program holds it after the busy
// timeout; a file SQLite cannot open or read as a database is no one's database: 0.
[[nodiscard]] int16_t LockAgainstOtherPrograms(const std::string& path, int busyTimeout,
                                               sqlite3*& lock) {
  lock = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &lock,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc == SQLITE_OK) {
    ConfigureConnection(lock, busyTimeout);
    // Exclusive locking mode keeps the lock after BEGIN EXCLUSIVE instead of releasing it at the
    // end of the transaction.
    rc = sqlite3_exec(lock, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                      nullptr);
  }
  // Only a busy or locked result refuses the removal. Every other failure, to open or to lock,
  // lets the caller go on, and lock may still need closing.
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return StatusFromSqlite(rc, Phase::kCreate);
  }
  return kStatusSuccess;
}

// Builds the whole file in one transaction. The raw SQLite result code is returned. On a failure
// the transaction is left open, and the caller closes and deletes the temporary file.
int BuildDatabase(sqlite3* db, const FileSpec& spec) {
  // WAL is set before BEGIN, because the journal mode cannot change inside a transaction.
  int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  for (const SchemaEntry& e : ExpectedSchema(spec)) {
    rc = sqlite3_exec(db, e.sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  const StoredLayout stored = StoredLayoutOf(spec);
  sqlite3_stmt* s = nullptr;
  rc = Prepare(db,
               "INSERT INTO meta(format, recordLength, pageSize, fileFlags, keyCount, "
               "alternate) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               &s);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_int64(s, 1, stored.format);
  sqlite3_bind_int64(s, 2, stored.recordLength);
  sqlite3_bind_int64(s, 3, stored.pageSize);
  sqlite3_bind_int64(s, 4, stored.fileFlags);
  sqlite3_bind_int64(s, 5, stored.keyCount);
  if (stored.alternate) {
    // SQLITE_STATIC is enough because stored outlives the step that reads the binding.
    sqlite3_bind_blob(s, 6, stored.alternate->data(), static_cast<int>(stored.alternate->size()),
                      SQLITE_STATIC);
  } else {
    sqlite3_bind_null(s, 6);
  }
  rc = sqlite3_step(s);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return rc;

  rc = Prepare(db,
               "INSERT INTO key_segments(keyNumber, segmentNumber, position, length, flags, "
               "spec) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               &s);
  if (rc != SQLITE_OK) return rc;
  // Starts from SQLITE_DONE, so a spec with no segments reaches the COMMIT.
  rc = SQLITE_DONE;
  for (const StoredSegment& segment : stored.segments) {
    sqlite3_bind_int64(s, 1, segment.keyNumber);
    sqlite3_bind_int64(s, 2, segment.segmentNumber);
    sqlite3_bind_int(s, 3, segment.Position());
    sqlite3_bind_int(s, 4, segment.Length());
    sqlite3_bind_int(s, 5, segment.Flags());
    sqlite3_bind_blob(s, 6, segment.spec.data(), static_cast<int>(segment.spec.size()),
                      SQLITE_STATIC);
    rc = sqlite3_step(s);
    // Reset after each row, so the same statement can be bound and stepped again for the next
    // segment.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) break;
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return rc;
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace

// Builds the new file under a temporary name, then moves it into place. Another program therefore
// never sees a half-built database under the record file's name.
int16_t CreateSqliteStore(const std::string& name, const FileSpec& spec, bool replace,
                          int busyTimeout, const IsOpenHere& isOpen) {
  int16_t status = kStatusSuccess;
  const std::string path = platform::ResolvePath(name);
  struct stat info {};
  // lstat makes a symbolic link at the name count as an existing file.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!replace) return kStatusFileExists;
    // A file this process still has open is refused before any other program is asked about.
    if (isOpen(path)) return kStatusFileLocked;
    sqlite3* lock = nullptr;
    status = LockAgainstOtherPrograms(path, busyTimeout, lock);
    if (status == kStatusSuccess && (!RemoveIfPresent(path) || !RemoveIfPresent(path + "-wal") ||
                                     !RemoveIfPresent(path + "-shm"))) {
      status = kStatusCreateIoError;
    }
    // Only now, with the files gone, may another program try to open the name again.
    sqlite3_close_v2(lock);
    if (status != kStatusSuccess) return status;
  }

  // The process id and a counter make the temporary name unique, for example
  // name.dat.creating.4242.1 for the first create in process 4242.
  static unsigned counter = 0;
  const std::string temp =
      path + ".creating." + std::to_string(::getpid()) + "." + std::to_string(++counter);
  RemoveIfPresent(temp);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      temp.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
      nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    rc = BuildDatabase(db, spec);
  }
  // sqlite3_close also checkpoints and removes the temporary file's log. Its result counts only
  // when the build itself succeeded.
  const int closeRc = sqlite3_close(db);
  if (rc == SQLITE_OK) rc = closeRc;
  if (rc != SQLITE_OK) {
    status = StatusFromSqlite(rc, Phase::kCreate);
  } else if (replace) {
    // rename swaps the new file in over the name in one step.
    if (::rename(temp.c_str(), path.c_str()) != 0) status = kStatusCreateIoError;
  } else if (::link(temp.c_str(), path.c_str()) != 0) {
    // link refuses to replace a file that appeared meanwhile.
    if (errno == EEXIST) {
      status = kStatusFileExists;
    } else if ((errno == EPERM || errno == ENOTSUP || errno == EXDEV) &&
               ::lstat(path.c_str(), &info) != 0 && ::rename(temp.c_str(), path.c_str()) == 0) {
      status = kStatusSuccess;
    } else {
      status = kStatusCreateIoError;
    }
  }
  // After link the temporary name is only a second link and is dropped here. After rename it is
  // already gone, and removing it again is harmless.
  RemoveIfPresent(temp);
  RemoveIfPresent(temp + "-wal");
  RemoveIfPresent(temp + "-shm");
  RemoveIfPresent(temp + "-journal");
  return status;
}

// ---------------------------------------------------------------------------------
// Reading and writing rows

namespace {

// Length of the key image for key, which ReadRow requires of every row read through that key. key
// must be a valid key index.
size_t KeyLength(const FileSpec& spec, int key) {
  return spec.keys[static_cast<size_t>(key)].Length();
}

}  // namespace

// Copies the row a select is on (pos, data, image) after checking it has the shape
// this file's records have.
int16_t SqliteFile::ReadRow(sqlite3_stmt* s, size_t imageLength, StoredRow& row) const {
  // Columns are expected in the order pos, data, image. Each must have the storage type a record
  // row has.
  if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 1) != SQLITE_BLOB ||
      sqlite3_column_type(s, 2) != SQLITE_BLOB) {
    return kStatusIoError;
  }
  const int64_t pos = sqlite3_column_int64(s, 0);
  const void* data = sqlite3_column_blob(s, 1);
  const int dataBytes = sqlite3_column_bytes(s, 1);
  const void* image = sqlite3_column_blob(s, 2);
  const int imageBytes = sqlite3_column_bytes(s, 2);
  // A zero-length BLOB gives a null pointer, so an empty data or image value is rejected here too.
  if (data == nullptr || image == nullptr ||
      !RowHasShape(pos, static_cast<size_t>(dataBytes), static_cast<size_t>(imageBytes),
                   spec.recordLength, imageLength)) {
    return kStatusIoError;
  }
  row.pos = pos;
  row.data.assign(static_cast<const char*>(data), static_cast<size_t>(dataBytes));
  row.image.assign(static_cast<const char*>(image), static_cast<size_t>(imageBytes));
  return kStatusSuccess;
}

int16_t SqliteFile::Query(int key, RowQuery query, const std::string& image, int64_t pos,
                          size_t want, std::vector<StoredRow>& rows, size_t& n) {
  // key and query must be in range. They index the statements prepared at open without a check.
  sqlite3_stmt* s = keyStatements[static_cast<size_t>(key)][Slot(query)];
  const QueryParameters takes = ParametersOf(query);
  // Parameters are numbered in the fixed order image, pos, limit, counting only those the query
  // takes. For example, image and limit become ?1 and ?2.
  int at = 0;
  if (takes.image) {
    sqlite3_bind_blob(s, ++at, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
  }
  if (takes.pos) sqlite3_bind_int64(s, ++at, pos);
  if (takes.limit) sqlite3_bind_int64(s, ++at, static_cast<int64_t>(want));
  // rows grows to want but never shrinks. Only the first n entries hold rows from this call.
  if (rows.size() < want) rows.resize(want);
  n = 0;
  const size_t imageLength = KeyLength(spec, key);
  int16_t status = kStatusSuccess;
  int rc = SQLITE_DONE;
  // With want of 0 no step is taken, so the result is success with n of 0.
  while (n < want && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    status = ReadRow(s, imageLength, rows[n]);
    if (status != kStatusSuccess) break;
    ++n;
  }
  if (status == kStatusSuccess && n < want && rc != SQLITE_DONE) {
    status = StatusFromSqlite(rc, Phase::kAccess);
  }
  // Resetting ends the read, so the statement holds no lock and can be used again by the next
  // call.
  sqlite3_reset(s);
  // Once a row has been copied, a later failure in the same call is not reported. The caller gets
  // the n rows read.
  if (n > 0) return kStatusSuccess;
  return status;
}

// Binds data as ?1 and key k's image as ?k+2. For example, with three keys the images take ?2
// through ?4. images needs one entry per key.
void SqliteFile::BindImages(sqlite3_stmt* s, const uint8_t* record,
                            const std::vector<std::string>& images) {
  sqlite3_bind_blob(s, 1, record, spec.recordLength, SQLITE_STATIC);
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    sqlite3_bind_blob(s, static_cast<int>(k + 2), images[k].data(),
                      static_cast<int>(images[k].size()), SQLITE_STATIC);
  }
}

int16_t SqliteFile::Insert(const uint8_t* record, const std::vector<std::string>& images,
                           int64_t& pos) {
  sqlite3_stmt* s = insert;
  BindImages(s, record, images);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  // Clearing the bindings drops the statement's pointers to the caller's buffers, which were bound
  // without copying.
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE) return StatusFromSqlite(rc, Phase::kAccess);
  // The new row's position is the rowid SQLite chose for it.
  pos = sqlite3_last_insert_rowid(db);
  return kStatusSuccess;
}

// A missing position leaves found false and returns success. A row whose data is not a BLOB of
// recordLength bytes gives an I/O error.
int16_t SqliteFile::ReadData(int64_t pos, std::string& data, bool& found) {
  found = false;
  int16_t status = kStatusSuccess;
  sqlite3_bind_int64(dataAt, 1, pos);
  int rc = sqlite3_step(dataAt);
  if (rc == SQLITE_ROW) {
    if (sqlite3_column_type(dataAt, 0) == SQLITE_BLOB &&
        sqlite3_column_bytes(dataAt, 0) == spec.recordLength) {
      data.assign(static_cast<const char*>(sqlite3_column_blob(dataAt, 0)), spec.recordLength);
      found = true;
    } else {
      status = kStatusIoError;
    }
  } else if (rc != SQLITE_DONE) {
    status = StatusFromSqlite(rc, Phase::kAccess);
  }
  sqlite3_reset(dataAt);
  return status;
}

int16_t SqliteFile::Update(int64_t pos, const uint8_t* record,
                           const std::vector<std::string>& images, bool& changed) {
  sqlite3_stmt* s = update;
  BindImages(s, record, images);
  // pos follows the images. With three keys, data is ?1, the images are ?2 to ?4, and pos is ?5.
  sqlite3_bind_int64(s, static_cast<int>(spec.keys.size() + 2), pos);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE) return StatusFromSqlite(rc, Phase::kAccess);
  // changed is false when no row had this position.
  changed = sqlite3_changes(db) != 0;
  return kStatusSuccess;
}

int16_t SqliteFile::Delete(int64_t pos, bool& changed) {
  sqlite3_bind_int64(erase, 1, pos);
  int rc = sqlite3_step(erase);
  sqlite3_reset(erase);
  if (rc != SQLITE_DONE) return StatusFromSqlite(rc, Phase::kAccess);
  changed = sqlite3_changes(db) != 0;
  return kStatusSuccess;
}

// data_version changes only when another connection commits. The caller's writeGeneration covers
// this connection's own writes. The cached count is reused only while neither has moved.
int16_t SqliteFile::Count(uint64_t writeGeneration, int64_t& n) {
  int rc = sqlite3_step(dataVersion);
  const int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(dataVersion, 0) : -1;
  sqlite3_reset(dataVersion);
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc, Phase::kAccess);
  if (cachedCount >= 0 && cachedCountVersion == version &&
      cachedCountGeneration == writeGeneration) {
    n = cachedCount;
    return kStatusSuccess;
  }
  rc = sqlite3_step(count);
  const int64_t counted = rc == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
  sqlite3_reset(count);
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc, Phase::kAccess);
  cachedCount = counted;
  cachedCountVersion = version;
  cachedCountGeneration = writeGeneration;
  n = counted;
  return kStatusSuccess;
}

int16_t SqliteFile::JoinTransaction() {
  // IMMEDIATE takes the write lock at once. A competing writer is therefore found here, after the
  // busy timeout, rather than at the first write.
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? kStatusSuccess : StatusFromSqlite(rc, Phase::kAccess);
}

int16_t SqliteFile::FinishTransaction(bool commit) {
  int16_t status = kStatusSuccess;
  int rc = sqlite3_exec(db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    status = StatusFromSqlite(rc, Phase::kAccess);
    // A failed COMMIT can leave the transaction open. It is rolled back, so the connection returns
    // to autocommit.
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Dropped whatever the outcome, so the next Count counts again.
  cachedCount = -1;
  return status;
}

// Compares device and inode, so another spelling of the path, or a hard link to the same file,
// counts as this file. A failed stat on either side gives false.
bool SqliteFile::Holds(const std::string& engineName) const {
  struct stat target {};
  struct stat own {};
  return ::stat(engineName.c_str(), &target) == 0 && ::stat(path.c_str(), &own) == 0 &&
         own.st_dev == target.st_dev && own.st_ino == target.st_ino;
}

}  // namespace recman
