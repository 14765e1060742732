/*
 * Counts and lists the receipts of the owner in the record buffers whose state matches the
 * selection, for the letter merge. PendingReceipts seeks the receipts file to the owner's code and
 * steps on while the receipt's owner code is not above it. It adds each matching receipt to the
 * count and total in the letter state. With a field text it also writes NUMREB and TOTPEN and the
 * RELPEN list, three receipts to a line. With a null text it only counts.
 */
#include "app/pending_receipts.h"

#include <string>
#include <string_view>

#include "app/field_file.h"
#include "app/letter_state.h"
#include "format/date_text.h"
#include "format/number_mask.h"
#include "platform/ascii_text.h"
#include "records/record_access.h"
#include "records/record_files.h"
#include "records/record_layouts.h"

namespace app {
namespace {

using platform::CompareBytes;
using platform::TrimBlanks;

using records::FieldInt32;
using records::FieldText;
using records::ReceiptRecord;

constexpr const char* kAmountPicture = "Z,ZZZ,ZZZ,ZZ9-";
constexpr size_t kDateWidth = 11;

// A one-letter wanted state matches itself; "T" also matches 'P' and 'D'.
bool Counts(char state, std::string_view wanted) {
  if (wanted.size() == 1 && wanted[0] == state) return true;
  return wanted == "T" && (state == 'P' || state == 'D');
}

// One receipt of the RELPEN list: its date in figures, left in 11 columns, its
// amount and three blanks.
void WriteReceiptEntry(std::string& fieldText, std::string_view packedDate, int32_t cents) {
  const std::string date = format::DateText(packedDate, 0, "dma");
  const size_t start = fieldText.size();
  fieldText += TrimBlanks(date);
  // Pads the date to 11 columns, or cuts it: a date of 8 characters gets 3 blanks before the
  // amount.
  fieldText.resize(start + kDateWidth, ' ');
  fieldText += format::AmountText(kAmountPicture, cents);
  fieldText += "   ";
}

}  // namespace

void PendingReceipts(std::string* fieldText) {
  LetterState& state = Letters();
  if (fieldText != nullptr) {
    // NUMREB and TOTPEN are written from the totals left by the previous call, before the reset
    // below. A counting call with a null text must come first for them to describe this owner.
    WriteField(*fieldText, "NUMREB",
               format::FormatMask("ZZZ9", static_cast<double>(state.pendingCount)));
    WriteField(*fieldText, "TOTPEN", format::AmountText(kAmountPicture, state.pendingTotal));
    *fieldText += kNameLineMark;
    *fieldText += "RELPEN\r\n\x01";
  }
  state.pendingCount = 0;
  state.pendingTotal = 0;

  const auto& owner = state.buffers.owner;
  const auto& receipt = state.buffers.receipt;
  const std::string ownerCode(FieldText(owner, records::OwnerRecord::ownerCode));
  const int16_t receipts = records::kReceiptsFile.fileNumber;
  const std::string_view wanted = state.selection.receiptState;
  int16_t status = 0;
  records::SeekRecord(receipts, 0, ownerCode, 1, status);
  // Receipts are read in key order, so the walk stops at the first receipt of a later owner, or at
  // the file's end.
  while (status == 0 &&
         CompareBytes(FieldText(receipt, ReceiptRecord::ownerCode), ownerCode) <= 0) {
    if (Counts(FieldText(receipt, ReceiptRecord::state)[0], wanted)) {
      const int32_t cents = FieldInt32(receipt, ReceiptRecord::amount);
      if (fieldText != nullptr) {
        // Each row of three entries starts with a ten-blank margin. Entries 0, 1 and 2 share a
        // line, and entry 3 opens the next one.
        if (state.pendingCount % 3 == 0) *fieldText += "          ";
        WriteReceiptEntry(*fieldText, FieldText(receipt, ReceiptRecord::receiptDate), cents);
        if (state.pendingCount % 3 == 2) *fieldText += "\r\n";
      }
      ++state.pendingCount;
      state.pendingTotal += cents;
    }
    records::StepRecord(receipts, 1, status);
  }
  if (fieldText != nullptr) {
    *fieldText += kValueEnd;
    *fieldText += "\r\n";
  }
}

}  // namespace app
