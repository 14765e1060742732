/*
 * Converts a FileSpec to and from StoredLayout, the form in which a file description is kept as
 * stored rows: header fields as numbers, each key segment as its raw encoded slice, and the
 * optional alternate collating sequence. It also builds the SQL texts for key queries and row
 * writes in either parameter style. StoredLayoutOf slices the bytes of EncodeFileSpec.
 * FileSpecOfStoredLayout reassembles such bytes, decodes them with DecodeFileSpec and checks the
 * rows' key numbers against the decoded keys. Anything inconsistent gives 30.
 */
#include "recman/record_store_layout.h"

#include "recman/record_status.h"

namespace recman {
namespace {

// Writes the low 16 bits of v little-endian at out[at] and out[at + 1]; for example, 1024 (0x0400)
// gives 0x00 then 0x04. The caller must have sized out and range-checked v.
void Put16(std::string& out, size_t at, int64_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Accepts 0 .. 65535 only, so a negative stored value or one too wide for a 16-bit header field is
// refused.
bool In16Bits(int64_t v) {
  return v >= 0 && v <= 0xFFFF;
}

}  // namespace

// Reads the little-endian 16-bit value at offset at of the raw segment bytes. It gives 0 when the
// bytes are too short to hold both bytes, rather than reading past them.
uint16_t StoredSegment::Field(size_t at) const {
  if (spec.size() < at + 2) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(spec[at]) |
                               (static_cast<uint8_t>(spec[at + 1]) << 8));
}

StoredLayout StoredLayoutOf(const FileSpec& spec) {
  StoredLayout stored;
  stored.format = kStoredLayoutFormat;
  stored.recordLength = spec.recordLength;
  stored.pageSize = spec.pageSize;
  stored.fileFlags = spec.fileFlags;
  stored.keyCount = static_cast<int64_t>(spec.keys.size());
  const std::string bytes = EncodeFileSpec(spec);
  // Starts just after the header and steps one segment size per segment, in key order and then
  // segment order. The alternate sequence is taken from wherever the last segment ended.
  size_t at = kFileSpecHeaderSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    for (size_t i = 0; i < spec.keys[k].segments.size(); ++i) {
      stored.segments.push_back({static_cast<int64_t>(k), static_cast<int64_t>(i),
                                 bytes.substr(at, kKeySegmentSpecSize)});
      at += kKeySegmentSpecSize;
    }
  }
  if (spec.alternate) stored.alternate = bytes.substr(at, kAlternateSequenceSize);
  return stored;
}

int16_t FileSpecOfStoredLayout(const StoredLayout& stored, FileSpec& spec) {
  // Bounds every stored number before Put16 and the segment concatenation run, so nothing is
  // truncated and the rebuilt bytes stay limited in size.
  if (stored.format != kStoredLayoutFormat || !In16Bits(stored.recordLength) ||
      !In16Bits(stored.pageSize) || !In16Bits(stored.fileFlags) || stored.keyCount < 1 ||
      stored.keyCount > static_cast<int64_t>(kMaxKeys) || stored.segments.size() > kMaxSegments ||
      (stored.alternate && stored.alternate->size() != kAlternateSequenceSize)) {
    return kStatusNotARecordFile;
  }
  std::string bytes(kFileSpecHeaderSize, '\0');
  Put16(bytes, kSpecRecordLengthAt, stored.recordLength);
  Put16(bytes, kSpecPageSizeAt, stored.pageSize);
  Put16(bytes, kSpecKeyCountAt, stored.keyCount);
  Put16(bytes, kSpecFileFlagsAt, stored.fileFlags);
  // The segments are appended in row order, so the stored row order decides which segment the
  // decoder gives to which key.
  for (const StoredSegment& s : stored.segments) {
    if (s.spec.size() != kKeySegmentSpecSize) return kStatusNotARecordFile;
    bytes += s.spec;
  }
  if (stored.alternate) bytes += *stored.alternate;
  // Any failure of DecodeFileSpec, whatever its status, is reported as 30.
  if (DecodeFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec) !=
      kStatusSuccess) {
    return kStatusNotARecordFile;
  }
  // The rows' key numbers must follow the keys the segments' flags describe.
  size_t row = 0;
  // For example, keys of 2 and 1 segments need the rows' key numbers to be exactly 0, 0, 1.
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    for (size_t i = 0; i < spec.keys[k].segments.size(); ++i, ++row) {
      if (row >= stored.segments.size() ||
          stored.segments[row].keyNumber != static_cast<int64_t>(k)) {
        return kStatusNotARecordFile;
      }
    }
  }
  // This catches extra rows beyond the decoded segments, a stored key count that differs from the
  // key count the segment flags describe, and an alternate sequence present on one side only.
  if (row != stored.segments.size() || spec.keys.size() != static_cast<size_t>(stored.keyCount) ||
      stored.alternate.has_value() != spec.alternate.has_value()) {
    return kStatusNotARecordFile;
  }
  return kStatusSuccess;
}

// ---------------------------------------------------------------------------------
// SQL texts

std::string Parameter(ParameterStyle style, size_t n) {
  // Gives "?3" or "$3" for n = 3: numbered placeholders, so the same number can be bound by
  // position in either engine.
  std::string text(1, style == ParameterStyle::kQuestion ? '?' : '$');
  text += std::to_string(n);
  return text;
}

std::string KeyColumn(size_t k) {
  std::string column(1, 'k');
  column += std::to_string(k);
  return column;
}

// Placeholders are numbered in the order image, pos, limit, counting only those that ParametersOf
// reports. Descending queries order by image DESC and then pos DESC, so the nearest row below
// comes first. The row-value comparison on (image, pos) steps through duplicates in position
// order. kAt never gets a LIMIT. A value outside the enumeration selects no rows.
std::string KeyQuerySql(std::string_view table, size_t k, RowQuery query, ParameterStyle style) {
  const QueryParameters takes = ParametersOf(query);
  size_t next = 0;
  const std::string image = takes.image ? Parameter(style, ++next) : "";
  const std::string pos = takes.pos ? Parameter(style, ++next) : "";
  const std::string limit = takes.limit ? " LIMIT " + Parameter(style, ++next) : "";
  const std::string c = KeyColumn(k);
  const std::string select = "SELECT pos, data, " + c + " FROM " + std::string(table) + " ";
  const std::string up = " ORDER BY " + c + ", pos";
  const std::string down = " ORDER BY " + c + " DESC, pos DESC";
  switch (query) {
    case RowQuery::kEqual:
      return select + "WHERE " + c + " = " + image + up + limit;
    case RowQuery::kGreater:
      return select + "WHERE " + c + " > " + image + up + limit;
    case RowQuery::kGreaterOrEqual:
      return select + "WHERE " + c + " >= " + image + up + limit;
    case RowQuery::kLess:
      return select + "WHERE " + c + " < " + image + down + limit;
    case RowQuery::kLessOrEqual:
      return select + "WHERE " + c + " <= " + image + down + limit;
    case RowQuery::kFirst:
      return select + up + limit;
    case RowQuery::kLast:
      return select + down + limit;
    case RowQuery::kNext:
      return select + "WHERE (" + c + ", pos) > (" + image + ", " + pos + ")" + up + limit;
    case RowQuery::kPrevious:
      return select + "WHERE (" + c + ", pos) < (" + image + ", " + pos + ")" + down + limit;
    case RowQuery::kAt:
      return select + "WHERE pos = " + pos;
  }
  return select + "WHERE false";
}

// With two keys in dollar style: record "$1", columns ", k0, k1", values ", $2, $3", sets ", k0 =
// $2, k1 = $3", pos "$4". Each fragment starts with ", " so it is appended after a leading column.
RowColumns RowColumnsOf(size_t keyCount, ParameterStyle style) {
  RowColumns out;
  out.record = Parameter(style, 1);
  for (size_t k = 0; k < keyCount; ++k) {
    const std::string c = KeyColumn(k);
    const std::string p = Parameter(style, k + 2);
    out.columns += ", " + c;
    out.values += ", " + p;
    out.sets += ", " + c + " = " + p;
  }
  out.pos = Parameter(style, keyCount + 2);
  return out;
}

}  // namespace recman
