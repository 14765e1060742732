/*
 * Gives the record-manager tests a PostgreSQL database of their own on the server that ZUR_TEST_PG
 * names. PgQuery runs one statement over a fresh libpq connection. TestDatabase uses PgQuery to
 * create a uniquely named database and to drop it again. WithParameter rewrites a connection
 * string with one keyword set. EngineScope, for the life of one test, points the record manager at
 * SQLite or at such a database through the ZURDB and ZURROOT environment variables.
 */
#include "tests/support/postgres.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/env.h"
#include "recman/record_file.h"
#include "recman/record_manager.h"

namespace testing_support {
namespace {

// Quotes as libpq connection strings expect, with a backslash before each quote or backslash: it's
// becomes 'it\'s'.
std::string QuoteValue(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string RecordEngineName(const ::testing::TestParamInfo<RecordEngine>& info) {
  return info.param == RecordEngine::kSqlite ? "Sqlite" : "Postgres";
}

std::string TestPostgres() {
  return platform::GetEnv("ZUR_TEST_PG");
}

// Every other option that has a value is kept, quoted, in libpq's own order, and the keyword is
// added last with the new value. "host=h dbname=a" with dbname and b gives "host='h' dbname='b'".
// A string libpq cannot parse gives "".
std::string WithParameter(const std::string& conninfo, const std::string& keyword,
                          const std::string& value) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return "";
  }
  std::string out;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (keyword == o->keyword || o->val == nullptr) continue;
    out += std::string(o->keyword) + "=" + QuoteValue(o->val) + " ";
  }
  PQconninfoFree(options);
  return out + keyword + "=" + QuoteValue(value);
}

std::optional<std::vector<std::string>> PgQuery(const std::string& conninfo, const std::string& sql,
                                                std::string* error) {
  // The whole connection string goes in as dbname with expand_dbname set, so libpq expands it; the
  // 10-second connect timeout is listed ahead of it.
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"10", conninfo.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  // Stays nullopt on a failed connection or statement, with libpq's message in *error when given.
  // A statement without rows gives an empty vector, and each row is its fields joined by "|".
  std::optional<std::vector<std::string>> rows;
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult* r = PQexec(conn, sql.c_str());
    const ExecStatusType t = PQresultStatus(r);
    if (t == PGRES_COMMAND_OK || t == PGRES_TUPLES_OK) {
      rows.emplace();
      for (int i = 0; i < PQntuples(r); ++i) {
        std::string row;
        for (int j = 0; j < PQnfields(r); ++j) {
          if (j > 0) row += "|";
          row += PQgetvalue(r, i, j);
        }
        rows->push_back(row);
      }
    } else if (error != nullptr) {
      *error = PQresultErrorMessage(r);
    }
    PQclear(r);
  } else if (error != nullptr) {
    *error = PQerrorMessage(conn);
  }
  PQfinish(conn);
  return rows;
}

TestDatabase::TestDatabase() {
  const std::string server = TestPostgres();
  if (server.empty()) {
    error_ = kNoTestPostgres;
    return;
  }
  static std::atomic<int> serial{0};
  // The pid, a process-wide counter and the clock keep names apart between parallel test processes
  // and within one. The name holds only letters, digits and underscores, so it goes into the SQL
  // unquoted.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  name_ = "zur_t_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" +
          std::to_string(now % 1000000007);
  // On failure PgQuery has already put the server's message in error_, and conninfo_ stays empty.
  if (!PgQuery(server, "CREATE DATABASE " + name_, &error_)) return;
  conninfo_ = WithDatabase(server, name_);
  if (conninfo_.empty()) error_ = "ZUR_TEST_PG is not a connection string";
}

TestDatabase::~TestDatabase() {
  // Only a database whose creation succeeded is dropped; FORCE ends sessions still connected to
  // it.
  if (name_.empty() || !error_.empty()) return;
  PgQuery(TestPostgres(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

EngineScope::EngineScope(RecordEngine engine) : engine_(engine) {
  // The manager's own database and root are cleared first, so the engine follows the variables
  // this scope sets.
  recman::SetRecordManagerDatabase(nullptr);
  recman::SetRecordManagerRoot(nullptr);
  if (engine_ == RecordEngine::kPostgres) {
    database_ = std::make_unique<TestDatabase>();
    // Without a database no variable is set, and Problem() reports the database's error.
    if (!database_->Ready()) return;
    zurdb_ = std::make_unique<ScopedEnv>("ZURDB", database_->conninfo());
    zurroot_ = std::make_unique<ScopedEnv>("ZURROOT", std::nullopt);
  } else {
    zurdb_ = std::make_unique<ScopedEnv>("ZURDB", std::nullopt);
  }
}

EngineScope::~EngineScope() {
  // Every file closed and the connection let go before the database goes. Reset has
  // no status but 0 to report: it closes whatever it finds.
  (void)recman::ResetRecordManager();
  // The variables are restored before the database goes; database_ goes last, so its DROP runs
  // after the manager has closed its files.
  zurroot_.reset();
  zurdb_.reset();
  database_.reset();
}

std::string EngineScope::Problem() const {
  // SQLite never has a problem. For PostgreSQL the result is the database's error, or "" once it
  // is ready.
  if (engine_ == RecordEngine::kSqlite) return "";
  return database_ && database_->Ready() ? "" : (database_ ? database_->Error() : "no database");
}

std::string EngineScope::conninfo() const {
  return database_ && database_->Ready() ? database_->conninfo() : "";
}

}  // namespace testing_support
