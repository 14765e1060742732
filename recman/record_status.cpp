/*
 * Turns a status number of record_status.h into a short lower-case English phrase for messages.
 * There is one case for each status constant that header declares. Any other number falls through
 * to a text that names the number itself.
 */
#include "recman/record_status.h"

namespace recman {

std::string RecordStatusText(int16_t status) {
  // Every case returns at once, so control passes the switch only for a number that has no case,
  // such as 23 or a negative value.
  switch (status) {
    case kStatusSuccess:
      return "success";
    case kStatusInvalidOperation:
      return "invalid operation";
    case kStatusIoError:
      return "input/output error or damaged file";
    case kStatusFileNotOpen:
      return "file not open";
    case kStatusKeyNotFound:
      return "key value not found";
    case kStatusDuplicateKey:
      return "duplicate key value";
    case kStatusInvalidKeyNumber:
      return "invalid key number";
    case kStatusDifferentKeyNumber:
      return "different key number";
    case kStatusInvalidPositioning:
      return "invalid positioning";
    case kStatusEndOfFile:
      return "end of file";
    case kStatusKeyNotModifiable:
      return "key value may not be modified";
    case kStatusInvalidFileName:
      return "invalid file name";
    case kStatusFileNotFound:
      return "file not found";
    case kStatusDiskFull:
      return "disk full";
    case kStatusManagerInactive:
      // Status 20 is worded for the PostgreSQL connection failures that give it. The server's own
      // words come separately, from RecordManagerConnectionError.
      return "the database server cannot be reached";
    case kStatusKeyBufferTooShort:
      return "key buffer too short";
    case kStatusDataBufferTooShort:
      return "data buffer too short";
    case kStatusInvalidPageSize:
      return "invalid page size";
    case kStatusCreateIoError:
      return "file could not be created";
    case kStatusInvalidKeyCount:
      return "invalid number of keys or segments";
    case kStatusInvalidKeyPosition:
      return "invalid key position";
    case kStatusInvalidRecordLength:
      return "invalid record length";
    case kStatusInvalidKeyLength:
      return "invalid key length";
    case kStatusNotARecordFile:
      return "not a record file";
    case kStatusTransactionActive:
      return "transaction already active";
    case kStatusNoTransaction:
      return "no active transaction";
    case kStatusNotInTransaction:
      return "operation not allowed during a transaction";
    case kStatusInvalidRecordAddress:
      return "invalid record address";
    case kStatusInconsistentKeyFlags:
      return "inconsistent key flags";
    case kStatusAccessDenied:
      return "access to file denied";
    case kStatusInvalidAlternateSequence:
      return "invalid alternate collating sequence";
    case kStatusFileExists:
      return "file already exists";
    case kStatusRecordLocked:
      return "record locked by another program";
    case kStatusFileLocked:
      return "file locked by another program";
    case kStatusHandleTableFull:
      return "too many files open";
  }
  // Fallback: std::to_string of the int16_t value, so 99 gives "unknown status 99" and -1 gives
  // "unknown status -1".
  return "unknown status " + std::to_string(status);
}

}  // namespace recman
