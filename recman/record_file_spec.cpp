/*
 * Converts between FileSpec and the byte layout of a record file's description. The layout is a
 * fixed header, then one fixed-size block per key segment, then an optional alternate-sequence
 * block. DecodeFileSpec checks every limit while it parses and stops at the first violation.
 * EncodeFileSpec writes the same layout and sets the segmented flag from how many segments each
 * key has. Every multi-byte number is little-endian.
 */
#include "recman/record_file_spec.h"

#include "recman/record_status.h"

namespace recman {
namespace {

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

uint32_t StatRecordCount(const uint8_t* reply, size_t length) {
  // A reply too short to hold the count gives 0.
  if (reply == nullptr || length < kSpecRecordCountAt + 4) return 0;
  const uint8_t* p = reply + kSpecRecordCountAt;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

size_t KeySpec::Length() const {
  size_t total = 0;
  for (const KeySegmentSpec& s : segments) total += s.length;
  return total;
}

int16_t DecodeFileSpec(const uint8_t* data, size_t length, FileSpec& spec) {
  // spec starts cleared, so after a failure it holds only the fields decoded before the failing
  // check.
  spec = FileSpec{};
  if (data == nullptr || length < kFileSpecHeaderSize) return kStatusDataBufferTooShort;
  spec.recordLength = Get16(data + kSpecRecordLengthAt);
  spec.pageSize = Get16(data + kSpecPageSizeAt);
  const uint16_t keyCount = Get16(data + kSpecKeyCountAt);
  spec.fileFlags = Get16(data + kSpecFileFlagsAt);

  // Page sizes are multiples of 512 up to 4096, so 1024 passes and 1000 fails. A record must leave
  // 6 bytes of the page, so a 512-byte page allows records of at most 506.
  if (spec.pageSize < 512 || spec.pageSize > 4096 || spec.pageSize % 512 != 0) {
    return kStatusInvalidPageSize;
  }
  if (spec.recordLength < 4 || spec.recordLength + 6 > spec.pageSize) {
    return kStatusInvalidRecordLength;
  }
  if (keyCount < 1 || keyCount > kMaxKeys) return kStatusInvalidKeyCount;

  bool usesAlternate = false;
  size_t offset = kFileSpecHeaderSize;
  size_t segmentCount = 0;
  for (uint16_t k = 0; k < keyCount; ++k) {
    KeySpec key;
    uint16_t keyBits = 0;
    bool more = true;
    while (more) {
      // The segment limit counts segments across every key, not per key.
      if (segmentCount == kMaxSegments) return kStatusInvalidKeyCount;
      if (offset + kKeySegmentSpecSize > length) return kStatusDataBufferTooShort;
      const uint8_t* s = data + offset;
      KeySegmentSpec seg;
      seg.position = Get16(s);
      seg.length = Get16(s + 2);
      const uint16_t flags = Get16(s + 4);
      const uint8_t extendedType = s[10];
      offset += kKeySegmentSpecSize;
      ++segmentCount;

      // Any flag outside kSupportedKeyFlags, or a nonzero byte at offset 10 of the segment, is
      // rejected.
      if ((flags & ~kSupportedKeyFlags) != 0 || extendedType != 0) {
        return kStatusInconsistentKeyFlags;
      }
      if ((flags & kKeyBinary) && (flags & kKeyAlternate)) return kStatusInconsistentKeyFlags;
      // The duplicates and modifiable bits must be the same in every segment of a key, so the
      // first segment fixes them for the rest.
      const uint16_t bits = flags & (kKeyDuplicates | kKeyModifiable);
      if (key.segments.empty()) {
        keyBits = bits;
      } else if (bits != keyBits) {
        return kStatusInconsistentKeyFlags;
      }
      if (seg.length == 0) return kStatusInvalidKeyLength;
      // Positions are 1-based. With a record length of 100, position 95 and length 6 end at byte
      // 100 and pass, while length 7 ends at 101 and fails.
      if (seg.position == 0 ||
          static_cast<size_t>(seg.position) + seg.length - 1 > spec.recordLength) {
        return kStatusInvalidKeyPosition;
      }
      if (flags & kKeyAlternate) usesAlternate = true;
      // The segmented flag only links a segment to the next one. It is removed from the stored
      // flags and rebuilt by EncodeFileSpec.
      more = (flags & kKeySegmented) != 0;
      seg.flags = flags & static_cast<uint16_t>(~kKeySegmented);
      key.segments.push_back(seg);
      if (key.Length() > kMaxKeyLength) return kStatusInvalidKeyLength;
    }
    spec.keys.push_back(std::move(key));
  }

  // The alternate block is required only when some segment uses it, and it must start right after
  // the last segment.
  if (usesAlternate) {
    if (offset + kAlternateSequenceSize > length) return kStatusInvalidAlternateSequence;
    const uint8_t* a = data + offset;
    if (a[0] != kAlternateSequenceSignature) return kStatusInvalidAlternateSequence;
    AlternateSequence seq;
    seq.name.assign(reinterpret_cast<const char*>(a + 1), 8);
    for (size_t i = 0; i < 256; ++i) seq.table[i] = a[9 + i];
    spec.alternate = std::move(seq);
  }
  return kStatusSuccess;
}

std::string EncodeFileSpec(const FileSpec& spec, uint32_t recordCount) {
  size_t segmentCount = 0;
  for (const KeySpec& k : spec.keys) segmentCount += k.segments.size();
  // The buffer starts zero-filled, so any byte not written, including offset 10 of each segment,
  // is 0, which DecodeFileSpec requires.
  std::string out(kFileSpecHeaderSize + segmentCount * kKeySegmentSpecSize, '\0');
  Put16(out, kSpecRecordLengthAt, spec.recordLength);
  Put16(out, kSpecPageSizeAt, spec.pageSize);
  Put16(out, kSpecKeyCountAt, static_cast<uint16_t>(spec.keys.size()));
  Put32(out, kSpecRecordCountAt, recordCount);
  Put16(out, kSpecFileFlagsAt, spec.fileFlags);
  size_t at = kFileSpecHeaderSize;
  for (const KeySpec& k : spec.keys) {
    for (size_t i = 0; i < k.segments.size(); ++i) {
      const KeySegmentSpec& s = k.segments[i];
      uint16_t flags = s.flags & static_cast<uint16_t>(~kKeySegmented);
      // Every segment except a key's last gets the segmented flag, whatever its stored flags say.
      if (i + 1 < k.segments.size()) flags |= kKeySegmented;
      Put16(out, at, s.position);
      Put16(out, at + 2, s.length);
      Put16(out, at + 4, flags);
      at += kKeySegmentSpecSize;
    }
  }
  if (spec.alternate) {
    std::string name = spec.alternate->name;
    // The name is cut or blank-padded to exactly 8 bytes, matching the 8 bytes DecodeFileSpec
    // reads.
    name.resize(8, ' ');
    out.push_back(static_cast<char>(kAlternateSequenceSignature));
    out += name;
    for (uint8_t b : spec.alternate->table) out.push_back(static_cast<char>(b));
  }
  return out;
}

}  // namespace recman
