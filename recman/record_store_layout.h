#pragma once
// What both storage engines share (private to the record manager): the stored form
// of a file's description (its meta row and key_segments rows) made from a FileSpec
// and rebuilt into one with every check, and the SQL texts that differ between the
// engines only in how a parameter is written (?N for SQLite, $N for PostgreSQL).
// Each engine keeps what really differs: how it reads and writes those rows, its
// schema and its own statements.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recman/record_file_spec.h"
#include "recman/record_store.h"

namespace recman {

// The layout version both engines keep in meta.format; another number is not ours.
inline constexpr int64_t kStoredLayoutFormat = 1;

// One row of key_segments.
struct StoredSegment {
  int64_t keyNumber = 0;
  int64_t segmentNumber = 0;
  std::string spec;  // the segment's 16-byte description as Create was given it

  // Its position, length and flags (kKeySegmented included), read from spec: the
  // table's columns of the same names, kept for people reading the file.
  uint16_t Position() const { return Field(0); }
  uint16_t Length() const { return Field(2); }
  uint16_t Flags() const { return Field(4); }

 private:
  uint16_t Field(size_t at) const;
};

// A file's meta row and key_segments rows, as the engines store them.
struct StoredLayout {
  int64_t format = 0;
  int64_t recordLength = 0;
  int64_t pageSize = 0;
  int64_t fileFlags = 0;
  int64_t keyCount = 0;
  std::optional<std::string> alternate;  // the 265-byte sequence; none: NULL
  std::vector<StoredSegment> segments;   // in key and segment order
};

// An engine reads at most this many key_segments rows: one more than a file may
// have, so that a table holding too many is seen (and refused) without reading all.
inline constexpr size_t kMaxStoredSegmentRows = kMaxSegments + 1;

// The rows Create stores for a description (already checked by DecodeFileSpec).
StoredLayout StoredLayoutOf(const FileSpec& spec);

// The description rebuilt from the stored rows. 0, or 30 when they are not what
// Create stores: another format, a number out of its range, a segment description
// of another size, segments whose key numbers do not follow the keys their flags
// describe, a key count or an alternate sequence that disagrees with the segments.
[[nodiscard]] int16_t FileSpecOfStoredLayout(const StoredLayout& stored, FileSpec& spec);

// Whether a row read back has the shape of the file's rows: a position in range, the
// record length and the key's length.
inline bool RowHasShape(int64_t pos, size_t dataBytes, size_t imageBytes, size_t recordLength,
                        size_t imageLength) {
  return pos >= 1 && pos <= kMaxRecordPosition && dataBytes == recordLength &&
         imageBytes == imageLength;
}

// ---------------------------------------------------------------------------------
// SQL texts

// How an engine writes its n-th parameter (from 1).
enum class ParameterStyle {
  kQuestion,  // ?1, ?2, ... (SQLite)
  kDollar,    // $1, $2, ... (PostgreSQL)
};
std::string Parameter(ParameterStyle style, size_t n);

// The column holding key k's image: k0, k1, ...
std::string KeyColumn(size_t k);

// Which values a per-key query takes, always in this order: the image, the position,
// the number of rows wanted at most.
struct QueryParameters {
  bool image = false;
  bool pos = false;
  bool limit = false;
};
constexpr QueryParameters ParametersOf(RowQuery query) {
  switch (query) {
    case RowQuery::kFirst:
    case RowQuery::kLast:
      return {false, false, true};
    case RowQuery::kNext:
    case RowQuery::kPrevious:
      return {true, true, true};
    case RowQuery::kAt:
      return {false, true, false};
    default:
      return {true, false, true};
  }
}

// The select of one query of key k on `table` (the records table, as the engine names
// it): pos, data and the key's image, in the key's order and the query's direction.
std::string KeyQuerySql(std::string_view table, size_t k, RowQuery query, ParameterStyle style);

// The pieces of a statement that writes a whole row, where the record's bytes are
// parameter 1, key k's image parameter k + 2 and a position parameter keyCount + 2:
//   columns  ", k0, k1"           (after "data")
//   values   ", ?2, ?3"           (after the record's parameter)
//   sets     ", k0 = ?2, k1 = ?3" (after "data = " and the record's parameter)
struct RowColumns {
  std::string columns;
  std::string values;
  std::string sets;
  std::string record;  // the record's parameter
  std::string pos;     // the position's parameter
};
RowColumns RowColumnsOf(size_t keyCount, ParameterStyle style);

}  // namespace recman
