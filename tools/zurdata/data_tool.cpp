#include "tools/zurdata/data_tool.h"

#include <csv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/path.h"
#include "recman/record_file.h"
#include "recman/record_file_spec.h"
#include "recman/record_manager.h"
#include "recman/record_status.h"
#include "records/record_files.h"

namespace zurdata {
namespace {

// Every record file is reached through a recman::RecordFile, which closes it when it
// goes out of scope. Nothing is written outside a transaction that has ended by then,
// so a Close has nothing left to lose and its status is not asked for.
using recman::RecordFile;

// The longest CSV field accepted; a longer one (far past any record field) stops the
// import instead of growing without bound.
constexpr size_t kMaxFieldBytes = 64 * 1024;

std::string StatusText(int16_t status) {
  return std::string(recman::RecordStatusText(status)) + " (status " + std::to_string(status) + ")";
}

std::string DataFileName(Kind kind) {
  return std::string(FileOf(kind).name) + ".dat";
}

std::string DataFilePath(const std::string& root, Kind kind) {
  return RootPrefix(root) + DataFileName(kind);
}

// Why the record manager cannot take `path` as a file name; "" when it can.
std::string NameProblem(const std::string& path) {
  return path.size() > recman::kMaxKeyLength ? path + ": name too long" : "";
}

// "" when the file has the record length this tool writes, otherwise why not.
std::string RecordLengthProblem(Kind kind, const recman::FileSpec& spec) {
  if (spec.recordLength == FileOf(kind).bufferSize) return "";
  return "record length " + std::to_string(spec.recordLength) + ", expected " +
         std::to_string(FileOf(kind).bufferSize);
}

// The record file must have the record length this tool writes.
bool CheckRecordLength(RecordFile& file, Kind kind, const std::string& name, std::ostream& err) {
  recman::FileStat stat;
  const int16_t status = file.Stat(stat);
  if (status != 0) {
    err << name << ": " << StatusText(status) << "\n";
    return false;
  }
  const std::string problem = RecordLengthProblem(kind, stat.spec);
  if (!problem.empty()) {
    err << name << ": " << problem << "\n";
    return false;
  }
  return true;
}

std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out(field.size() * 2 + 2, '\0');
  out.resize(csv_write(out.data(), out.size(), field.data(), field.size()));
  return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += CsvField(fields[i]);
  }
  line += '\n';
  return line;
}

std::string HeaderLine(Kind kind) {
  return CsvLine(Columns(kind));
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& reason) {
  return platform::WriteFileAtomically(platform::ResolvePath(path), bytes, reason);
}

// ---------------------------------------------------------------------------------
// Import

void* CappedRealloc(void* p, size_t size) {
  if (size > kMaxFieldBytes + 1024) return nullptr;
  return std::realloc(p, size);
}

int NoSpace(unsigned char) {
  return 0;
}

struct ImportRun {
  Kind kind;
  RecordFile* file;
  std::string csvName;
  std::vector<std::string> fields;
  long long line = 0;        // physical line being read
  long long recordLine = 0;  // the line the current record began on
  bool inRecord = false;
  bool headerSeen = false;
  long long imported = 0;
  std::string error;  // "FILE:LINE: reason", empty while all is well
  std::string record;
  std::string reason;

  void Fail(long long at, const std::string& why) {
    if (error.empty()) error = csvName + ":" + std::to_string(at) + ": " + why;
  }

  void EndRecord() {
    inRecord = false;
    if (!error.empty()) return;
    const auto& columns = Columns(kind);
    if (!headerSeen) {
      headerSeen = true;
      if (!fields.empty() && fields[0].rfind("\xEF\xBB\xBF", 0) == 0) fields[0].erase(0, 3);
      if (fields != columns)
        Fail(recordLine,
             "header must be: " + HeaderLine(kind).substr(0, HeaderLine(kind).size() - 1));
    } else if (fields.size() != columns.size()) {
      Fail(recordLine, "expected " + std::to_string(columns.size()) + " fields, found " +
                           std::to_string(fields.size()));
    } else if (!RowToRecord(kind, fields, record, reason)) {
      Fail(recordLine, reason);
    } else {
      const int16_t status = file->Insert(record);
      if (status == recman::kStatusDuplicateKey) {
        Fail(recordLine, "a record with the same key is already in the file");
      } else if (status != 0) {
        Fail(recordLine, StatusText(status));
      } else {
        ++imported;
      }
    }
    fields.clear();
  }
};

void OnField(void* s, size_t length, void* data) {
  auto* run = static_cast<ImportRun*>(data);
  run->fields.emplace_back(static_cast<const char*>(s), length);
}

void OnRecordEnd(int, void* data) {
  static_cast<ImportRun*>(data)->EndRecord();
}

// Walks an open file from its first record by key 0, handing each record to visit. A
// non-zero status from visit ends the walk with that status; otherwise 0 at the end
// of the file, or the record manager's status. Get Next goes on from a record that
// visit deleted.
int16_t ForEachRecord(RecordFile& file, const std::function<int16_t(std::string_view)>& visit) {
  std::string record;
  for (int16_t status = file.First(record);; status = file.Next(record)) {
    if (status == recman::kStatusEndOfFile) return 0;
    if (status == 0) status = visit(record);
    if (status != 0) return status;
  }
}

// Deletes every record, walking the file once. (Starting again from the first record
// each time would make a database pass over all the rows deleted so far at every
// step: they stay in its indexes until the end of the transaction.)
int16_t EmptyFile(RecordFile& file) {
  return ForEachRecord(file, [&](std::string_view) { return file.Delete(); });
}

}  // namespace

std::string RootPrefix(const std::string& root) {
  if (root.empty() || root.back() == '/' || root.back() == '\\') return root;
  return root + "/";
}

int Init(const std::string& root, std::ostream& out, std::ostream& err) {
  const std::string prefix = RootPrefix(root);
  if (!platform::MakeDirectories(prefix + "ddf") || !platform::MakeDirectories(prefix + "DADES")) {
    err << prefix << ": cannot make the folders ddf and DADES\n";
    return 1;
  }
  for (Kind kind : {Kind::kTexts, Kind::kProperties, Kind::kOwners, Kind::kReceipts}) {
    const records::RecordFileInfo& file = FileOf(kind);
    const recman::FileSpec spec = records::CreationSpec(file);
    const std::string blockPath = records::CreationBlockPath(prefix, file.baseName);
    std::string reason;
    if (!WriteWhole(blockPath, records::CreationBlockFileBytes(spec), reason)) {
      err << blockPath << ": " << reason << "\n";
      return 1;
    }
    const std::string path = DataFilePath(root, kind);
    if (const std::string problem = NameProblem(path); !problem.empty()) {
      err << problem << "\n";
      return 1;
    }
    const int16_t status = recman::CreateRecordFile(path, spec, /*replace=*/false);
    if (status == 0) {
      out << DataFileName(kind) << ": created\n";
    } else if (status == recman::kStatusFileExists) {
      out << DataFileName(kind) << ": exists, left as it is\n";
    } else {
      err << path << ": " << StatusText(status) << "\n";
      return 1;
    }
  }
  return 0;
}

int Import(const std::string& root, Kind kind, const std::string& csvPath, bool replace,
           bool progress, std::ostream& out, std::ostream& err) {
  std::FILE* in = std::fopen(platform::ResolvePath(csvPath).c_str(), "rb");
  if (in == nullptr) {
    err << csvPath << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, std::fclose);
  RecordFile file;
  const std::string name = DataFileName(kind);
  int16_t status = file.Open(DataFilePath(root, kind), recman::kOpenNormal);
  if (status != 0) {
    err << name << ": " << StatusText(status)
        << (status == recman::kStatusFileNotFound ? "; run zurdata init first" : "") << "\n";
    return 1;
  }
  if (!CheckRecordLength(file, kind, name, err)) return 1;

  ImportRun run;
  run.kind = kind;
  run.file = &file;
  run.csvName = csvPath;
  status = recman::BeginTransaction();
  if (status == 0 && replace) {
    status = EmptyFile(file);
    if (status != 0) run.error = name + ": cannot empty the file: " + StatusText(status);
  } else if (status != 0) {
    run.error = name + ": " + StatusText(status);
  }

  csv_parser parser;
  csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
  csv_set_space_func(&parser, NoSpace);
  csv_set_realloc_func(&parser, CappedRealloc);
  std::vector<char> chunk(1 << 16);
  auto lastShown = std::chrono::steady_clock::now();
  bool atLineStart = true;
  size_t n;
  while (run.error.empty() && (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
    size_t at = 0;
    while (at < n && run.error.empty()) {
      // Feed one physical line (or what of it this chunk holds) at a time, so that
      // every record knows the line it began on.
      const char* start = chunk.data() + at;
      const void* nl = std::memchr(start, '\n', n - at);
      const size_t piece =
          nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : n - at;
      if (atLineStart) {
        ++run.line;
        const bool blank = (piece == 1 && start[0] == '\n') ||
                           (piece == 2 && start[0] == '\r' && start[1] == '\n');
        if (!run.inRecord && !blank) {
          run.inRecord = true;
          run.recordLine = run.line;
        }
      }
      if (csv_parse(&parser, start, piece, OnField, OnRecordEnd, &run) != piece) {
        const int e = csv_error(&parser);
        run.Fail(run.line,
                 e == CSV_ENOMEM || e == CSV_ETOOBIG ? "field too long" : "badly quoted field");
      }
      atLineStart = nl != nullptr;
      at += piece;
    }
    if (progress && std::chrono::steady_clock::now() - lastShown > std::chrono::milliseconds(250)) {
      lastShown = std::chrono::steady_clock::now();
      err << "\r" << csvPath << ": " << run.imported << " records" << std::flush;
    }
  }
  if (std::ferror(in) && run.error.empty()) run.error = csvPath + ": read error";
  if (run.error.empty() && csv_fini(&parser, OnField, OnRecordEnd, &run) != 0) {
    run.Fail(run.recordLine, "quoted field not closed at the end of the file");
  }
  csv_free(&parser);
  if (run.error.empty() && !run.headerSeen) run.Fail(1, "empty file: no header");
  if (progress) err << "\r" << csvPath << ": " << run.imported << " records\n";

  if (run.error.empty()) {
    status = recman::EndTransaction();
    if (status != 0) run.error = name + ": the import could not be stored: " + StatusText(status);
  } else {
    // The error already says why nothing is stored; an Abort that fails (no transaction
    // was begun, or the server went away, which undoes it too) has nothing to add.
    (void)recman::AbortTransaction();
  }
  if (!run.error.empty()) {
    err << run.error << "\n" << csvPath << ": nothing imported\n";
    return 1;
  }
  out << csvPath << ": " << run.imported << " records imported into " << name << "\n";
  return 0;
}

int Export(const std::string& root, Kind kind, const std::string& csvPath, std::ostream& out,
           std::ostream& err) {
  RecordFile file;
  const std::string name = DataFileName(kind);
  int16_t status = file.Open(DataFilePath(root, kind), recman::kOpenReadOnly);
  if (status != 0) {
    err << name << ": " << StatusText(status) << "\n";
    return 1;
  }
  if (!CheckRecordLength(file, kind, name, err)) return 1;
  std::string text = HeaderLine(kind);
  std::vector<std::string> fields;
  std::string reason;
  // A record that makes no row is reported here and ends the walk with this status.
  constexpr int16_t kBadRecord = -1;
  status = ForEachRecord(file, [&](std::string_view record) -> int16_t {
    if (!RecordToRow(kind, record, fields, reason)) {
      uint32_t pos = 0;
      // The message shows position 0 when it cannot be had; the reason is what counts.
      (void)file.Position(pos);
      err << name << ": record at position " << pos << ": " << reason << "\n";
      return kBadRecord;
    }
    text += CsvLine(fields);
    if (csvPath.empty() && text.size() > (1 << 20)) {
      out << text;
      text.clear();
    }
    return 0;
  });
  if (status > 0) err << name << ": " << StatusText(status) << "\n";
  if (status != 0) return 1;
  if (csvPath.empty()) {
    out << text << std::flush;
    return out.good() ? 0 : 1;
  }
  if (!WriteWhole(csvPath, text, reason)) {
    err << csvPath << ": " << reason << "\n";
    return 1;
  }
  return 0;
}

int Stat(const std::string& root, Kind kind, std::ostream& out, std::ostream& err) {
  RecordFile file;
  const std::string name = DataFileName(kind);
  recman::FileStat stat;
  int16_t status = file.Open(DataFilePath(root, kind), recman::kOpenReadOnly);
  if (status == 0) status = file.Stat(stat);
  if (status != 0) {
    err << name << ": " << StatusText(status) << "\n";
    return 1;
  }
  const recman::FileSpec& spec = stat.spec;
  out << "file: " << name << "\n"
      << "record length: " << spec.recordLength << "\n"
      << "page size: " << spec.pageSize << "\n"
      << "records: " << stat.recordCount << "\n";
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const auto& segments = spec.keys[k].segments;
    const uint16_t flags = segments.front().flags;
    out << "key " << k << ": " << spec.keys[k].Length() << " bytes, "
        << ((flags & recman::kKeyDuplicates) ? "duplicates" : "unique") << ", segments";
    for (const auto& s : segments) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", s.flags);
      out << " (position " << s.position << ", length " << s.length << ", flags 0x" << hex << ")";
    }
    out << "\n";
  }
  if (spec.alternate) out << "alternate collating sequence: " << spec.alternate->name << "\n";
  return 0;
}

std::string Store::Describe() const {
  // Not the connection string itself: it may hold a password.
  return connection.empty() ? "the SQLite files" : "the PostgreSQL database";
}

bool ParseStore(const std::string& text, Store& store) {
  if (text.empty()) return false;
  store.connection = text == "sqlite" || text == "files" ? "" : text;
  return true;
}

namespace {

// A message for a status, with the server's own words for a connection that failed.
std::string StoreStatusText(int16_t status) {
  std::string text = StatusText(status);
  if (status == recman::kStatusManagerInactive) {
    const std::string why = recman::RecordManagerConnectionError();
    if (!why.empty()) text += ": " + why;
  }
  return text;
}

// How Copy names a kind's file in a store: "CobramH.dat in the SQLite files".
std::string FileIn(Kind kind, const Store& store) {
  return DataFileName(kind) + " in " + store.Describe();
}

// Copy's message for a status of a kind's file in a store.
std::string StoreFailure(Kind kind, const Store& store, int16_t status) {
  return FileIn(kind, store) + ": " + StoreStatusText(status);
}

// Reads every record of an open file in the order of their positions.
int16_t ReadAll(RecordFile& file, std::vector<std::pair<uint32_t, std::string>>& records) {
  const int16_t status = ForEachRecord(file, [&](std::string_view record) {
    uint32_t pos = 0;
    const int16_t positionStatus = file.Position(pos);
    if (positionStatus == 0) records.emplace_back(pos, std::string(record));
    return positionStatus;
  });
  if (status != 0) return status;
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return 0;
}

struct CopyTarget {
  Kind kind = Kind::kTexts;
  recman::FileSpec spec;  // the source's
  RecordFile file;        // the target, once open
  std::vector<std::pair<uint32_t, std::string>> records;
};

}  // namespace

int Copy(const std::string& root, const std::vector<Kind>& kinds, const Store& from,
         const Store& to, bool replace, std::ostream& out, std::ostream& err) {
  if (from.connection == to.connection) {
    err << "copy: --from and --to name the same place (" << from.Describe() << ")\n";
    return 1;
  }
  // RecordFile cannot move: the targets are made in place.
  std::vector<CopyTarget> files(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) files[i].kind = kinds[i];
  std::string error;

  // Read every source file first: nothing is written while a source is missing.
  recman::SetRecordManagerDatabase(from.connection.c_str());
  for (CopyTarget& f : files) {
    RecordFile source;
    int16_t status = source.Open(DataFilePath(root, f.kind), recman::kOpenReadOnly);
    if (status != 0) {
      error = StoreFailure(f.kind, from, status);
      break;
    }
    recman::FileStat stat;
    status = source.Stat(stat);
    f.spec = stat.spec;
    const std::string problem = status == 0 ? RecordLengthProblem(f.kind, f.spec) : "";
    if (!problem.empty()) {
      error = FileIn(f.kind, from) + ": " + problem;
    } else if (status == 0) {
      status = ReadAll(source, f.records);
    }
    if (status != 0) error = StoreFailure(f.kind, from, status);
    if (!error.empty()) break;
  }

  // The targets: made from the same description when missing.
  recman::SetRecordManagerDatabase(to.connection.c_str());
  bool inTransaction = false;
  if (error.empty() && to.connection.empty() &&
      !platform::MakeDirectories(RootPrefix(root) + "DADES")) {
    error = RootPrefix(root) + "DADES: cannot make the folder";
  }
  for (CopyTarget& f : files) {
    if (!error.empty()) break;
    const std::string path = DataFilePath(root, f.kind);
    error = NameProblem(path);
    if (!error.empty()) break;
    int16_t status = recman::CreateRecordFile(path, f.spec, /*replace=*/false);
    if (status == 0 || status == recman::kStatusFileExists) status = f.file.Open(path);
    recman::FileStat existing;
    if (status == 0) status = f.file.Stat(existing);
    if (status != 0) {
      error = StoreFailure(f.kind, to, status);
    } else if (const std::string problem = RecordLengthProblem(f.kind, existing.spec);
               !problem.empty()) {
      error = FileIn(f.kind, to) + ": " + problem;
    } else if (existing.recordCount > 0 && !replace) {
      error = FileIn(f.kind, to) + " holds " + std::to_string(existing.recordCount) +
              " records; --replace empties it first";
    }
  }
  if (error.empty()) {
    const int16_t status = recman::BeginTransaction();
    if (status != 0) error = "copy: " + StoreStatusText(status);
    inTransaction = status == 0;
  }
  for (CopyTarget& f : files) {
    if (!error.empty()) break;
    int16_t status = replace ? EmptyFile(f.file) : 0;
    if (status != 0) {
      error = FileIn(f.kind, to) + ": cannot empty the file: " + StoreStatusText(status);
      break;
    }
    for (const auto& [pos, record] : f.records) {
      status = f.file.Insert(record);
      if (status != 0) {
        error = FileIn(f.kind, to) + ": record at position " + std::to_string(pos) + ": " +
                StoreStatusText(status);
        break;
      }
    }
  }
  if (inTransaction && error.empty()) {
    const int16_t status = recman::EndTransaction();
    if (status != 0) error = "copy: the records could not be stored: " + StoreStatusText(status);
  } else if (inTransaction) {
    // The error already says why nothing is copied; should the Abort fail (the server
    // gone), the transaction is undone all the same.
    (void)recman::AbortTransaction();
  }
  recman::SetRecordManagerDatabase(nullptr);
  if (!error.empty()) {
    err << error << "\ncopy: nothing copied\n";
    return 1;
  }
  for (const CopyTarget& f : files) {
    out << DataFileName(f.kind) << ": " << f.records.size() << " records copied to "
        << to.Describe() << "\n";
  }
  return 0;
}

}  // namespace zurdata
