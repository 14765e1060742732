// A second program for the record manager's tests. Run by them as a child process:
//   record_lock_holder exclusive FILE READY  holds FILE locked so nobody may open it
//   record_lock_holder write FILE READY      holds FILE's write lock (readers go on)
//   record_lock_holder open FILE             opens FILE through the record manager and
//                                            prints the status
//   record_lock_holder insert FILE RECORD    inserts RECORD into FILE through the record
//                                            manager; exit code 0 when it is stored
//   record_lock_holder keep FILE READY RECORD
//                                            opens FILE through the record manager and
//                                            keeps it open; once its standard input
//                                            ends, inserts RECORD (exit code as insert)
// The holders write READY once the lock is held (the file is open) and keep it until
// their standard input ends (or 60 seconds have passed). With ZURDB set, FILE is a
// file of that database: "exclusive" takes the records table's ACCESS EXCLUSIVE lock
// (nobody may read it), "write" its EXCLUSIVE lock (readers go on, writers wait).

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/env.h"
#include "recman/record_file.h"
#include "recman/record_manager.h"
#include "recman/record_status.h"
#include "recman/record_store.h"

namespace {

// Tells the test that the state it waits for is reached.
bool SignalReady(const char* path) {
  std::FILE* ready = std::fopen(path, "w");
  if (ready == nullptr) return false;
  std::fclose(ready);
  return true;
}

// Waits until the test closes this program's standard input.
void WaitForInputEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

// 0 when the record is stored, 4 when the manager refused it.
int InsertInto(recman::RecordFile& f, const std::string& record) {
  const int16_t status = f.Insert(record);
  // The status of the insert is what this program reports; a Close that fails after
  // it changes nothing of that (the process ends and its files with it).
  (void)f.Close();
  return status == recman::kStatusSuccess ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  ::alarm(60);
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "open") {
    recman::RecordFile f;
    std::printf("%d\n", f.Open(path));
    return 0;
  }
  if (argc < 4) return 2;
  if (mode == "insert") {
    recman::RecordFile f;
    if (f.Open(path) != recman::kStatusSuccess) return 3;
    return InsertInto(f, argv[3]);
  }
  if (mode == "keep") {
    if (argc < 5) return 2;
    recman::RecordFile f;
    if (f.Open(path) != recman::kStatusSuccess) return 3;
    if (!SignalReady(argv[3])) return 5;
    WaitForInputEnd();
    return InsertInto(f, argv[4]);
  }
  const std::string database = platform::GetEnv("ZURDB");
  if (!database.empty()) {
    PGconn* conn = PQconnectdb(database.c_str());
    if (PQstatus(conn) != CONNECTION_OK) return 3;
    const std::string schema =
        recman::RecordFileSchema(recman::RecordFileKey(path, platform::GetEnv("ZURROOT")));
    const std::string sql = "BEGIN; LOCK TABLE " + schema + ".records IN " +
                            (mode == "exclusive" ? "ACCESS EXCLUSIVE" : "EXCLUSIVE") + " MODE";
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) return 4;
    PQclear(r);
    if (!SignalReady(argv[3])) return 5;
    WaitForInputEnd();
    PQclear(PQexec(conn, "COMMIT"));
    PQfinish(conn);
    return 0;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 3;
  const char* sql = mode == "exclusive" ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                          "SELECT count(*) FROM records;"
                                        : "BEGIN IMMEDIATE; DELETE FROM records WHERE pos < 0;";
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return 4;
  if (!SignalReady(argv[3])) return 5;
  WaitForInputEnd();
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}
