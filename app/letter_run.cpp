/*
 * Drives one batch of letters or address labels over the selected owner range, keeping the label
 * row state in Letters().labels between calls. LetterRun walks property records from the
 * selection's start key and, for each property, the owner records whose key begins with its
 * number. It filters owners by code range and by pending receipts counted through
 * PendingReceipts(nullptr). A kept owner goes either through WriteLetter, which builds the address
 * block, writes the field file and merges the template, or through BuildAddressBlock and AddLabel,
 * whose row PrintLabelRow spools once it holds labelsAcross labels. Label state is reset at the
 * start of each LetterRun, and a partial last row is printed at its end.
 */
#include "app/letter_run.h"

#include <limits>
#include <string_view>

#include "app/field_file.h"
#include "app/letter_selection.h"
#include "app/letter_state.h"
#include "app/pending_receipts.h"
#include "app/template_merge.h"
#include "platform/ascii_text.h"
#include "print/spool.h"
#include "records/record_access.h"
#include "records/record_files.h"
#include "records/record_layouts.h"

namespace app {
namespace {

using platform::CompareBytes;
using records::FieldText;
using records::OwnerRecord;
using records::PropertyRecord;
using Clock = std::chrono::steady_clock;

// Blanks between a label's reference and its right edge.
constexpr size_t kReferenceMargin = 7;

// string_view::substr clamps the size, so a text shorter than size comes back whole.
std::string_view Prefix(std::string_view text, size_t size) {
  return text.substr(0, size);
}

// These bounds keep row indices below kLabelRowLines and label pieces within kLabelRowColumns.
bool LabelGeometryFits(const LetterSelection& s) {
  return s.labelWidth >= 1 && s.labelWidth <= kLabelRowColumns && s.labelLines >= 1 &&
         s.labelLines <= kLabelRowLines;
}

int16_t LabelPageLength(const LetterSelection& s) {
  const long long across = s.labelsAcross > 0 ? s.labelsAcross : 1;
  // Lines per label times labels per page over labels across, with integer division: 9 lines, 16
  // labels a page and 2 across give 9 * 8 = 72. A labelsAcross of 0 or less counts as 1, and
  // results beyond int16_t are clamped.
  const long long length = static_cast<long long>(s.labelLines) * (s.labelsPerPage / across);
  if (length > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (length < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(length);
}

// Calls the progress callback when its time has come.
class ProgressClock {
 public:
  // The first deadline is set at construction, so a batch shorter than firstProgressAfter reports
  // nothing.
  explicit ProgressClock(const LetterRunOptions& options) : options_(options) {
    if (options_.progress) next_ = Clock::now() + options_.firstProgressAfter;
  }
  void Tick(const LetterRunProgress& counts) {
    if (!options_.progress) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    options_.progress(counts);
    // The next deadline counts from when the callback ran, not from the deadline it passed.
    next_ = now + options_.progressEvery;
  }

 private:
  // Held by reference, so the options must outlive the clock.
  const LetterRunOptions& options_;
  Clock::time_point next_{};
};

}  // namespace

LetterRunResult LetterRun(const LetterRunOptions& options) {
  LetterState& state = Letters();
  const LetterSelection& selection = state.selection;
  LetterRunResult result;
  const bool letters = selection.outputKind == "C";
  if (!letters && !LabelGeometryFits(selection)) {
    result.status = kBadLabelGeometry;
    return result;
  }

  // Label row state is reset even for letters, so a row left from an earlier batch is never
  // printed.
  LabelWorkArea& labels = state.labels;
  labels.labelsInRow = 0;
  labels.pageOpen = false;
  labels.labelPageLength = LabelPageLength(selection);
  for (std::string& line : labels.labelRowLines) line.clear();

  const int16_t properties = records::kPropertiesFile.fileNumber;
  const int16_t owners = records::kOwnersFile.fileNumber;
  const auto& property = state.buffers.property;
  const auto& owner = state.buffers.owner;
  const std::string_view fromCode = selection.fromCode;
  const std::string_view toCode = selection.toCode;
  const std::string fieldFile = letters ? FieldFilePath() : std::string();
  ProgressClock progress(options);
  LetterProblem problem;

  int16_t propertyStatus = 0;
  // The property walk starts at the first two bytes of fromCode and stops once a property number
  // compares above the first two bytes of toCode; any status other than 0 from SeekRecord or
  // StepRecord also ends the loop.
  records::SeekRecord(properties, 0, Prefix(fromCode, 2), 1, propertyStatus);
  while (propertyStatus == 0 && problem.status == kLetterOk) {
    const std::string propertyNumber(FieldText(property, PropertyRecord::propertyNumber));
    if (CompareBytes(propertyNumber, Prefix(toCode, 2)) > 0) break;
    int16_t ownerStatus = 0;
    records::SeekRecord(owners, 0, propertyNumber, 1, ownerStatus);
    while (ownerStatus == 0 && problem.status == kLetterOk) {
      const std::string_view ownerCode = FieldText(owner, OwnerRecord::ownerCode);
      // Owners are read from the first key at or after the property number and stop when the first
      // two bytes of the owner code pass it.
      if (CompareBytes(Prefix(ownerCode, 2), propertyNumber) > 0) break;
      ++result.counts.ownersRead;
      // Every owner read is counted, but only one whose whole code lies within fromCode..toCode is
      // considered. The property walk covers whole properties, and this test trims owners at the
      // first and last.
      if (CompareBytes(ownerCode, fromCode) >= 0 && CompareBytes(ownerCode, toCode) <= 0) {
        PendingReceipts(nullptr);
        // Both bounds are inclusive: an owner is dropped only when its receipt count or pending
        // total lies strictly outside its range.
        const bool kept = state.pendingCount >= selection.minReceipts &&
                          state.pendingCount <= selection.maxReceipts &&
                          !(selection.minPending > state.pendingTotal) &&
                          !(selection.maxPending < state.pendingTotal);
        if (kept) {
          if (letters) {
            problem = WriteLetter(fieldFile);
            if (problem.status == kLetterOk) ++result.counts.lettersWritten;
          } else {
            BuildAddressBlock();
            AddLabel();
            ++result.counts.labelsWritten;
          }
        }
      }
      progress.Tick(result.counts);
      // After a problem neither file is stepped, so both loops end on their condition with the
      // problem kept, and the partial label row is left unprinted.
      if (problem.status == kLetterOk) records::StepRecord(owners, 1, ownerStatus);
    }
    if (problem.status == kLetterOk) records::StepRecord(properties, 1, propertyStatus);
  }

  if (problem.status == kLetterOk && labels.labelsInRow != 0) PrintLabelRow();
  result.status = problem.status;
  result.name = std::move(problem.name);
  return result;
}

LetterProblem WriteLetter(const std::string& fieldFile) {
  // The address block comes first because FillFieldText writes it as DES0 to DES4. The template is
  // merged only when the field file was written, and the first problem is returned.
  BuildAddressBlock();
  LetterProblem problem = WriteFieldFile();
  if (problem.status == kLetterOk) problem = MergeTemplate(Letters().selection.templateCode, fieldFile);
  return problem;
}

void AddLabel() {
  LetterState& state = Letters();
  const LetterSelection& selection = state.selection;
  if (!LabelGeometryFits(selection)) return;
  LabelWorkArea& labels = state.labels;
  const size_t width = static_cast<size_t>(selection.labelWidth);
  ++labels.labelsInRow;
  for (size_t i = 0; i < state.addressBlock.size() && i < static_cast<size_t>(selection.labelLines);
       ++i) {
    // The label's line: width blanks, the text written over them in place.
    std::string& row = labels.labelRowLines[i];
    const size_t start = row.size();
    row.append(width, ' ');
    const std::string& line = state.addressBlock[i];
    if (i == 0) {
      // The reference, without its trailing blanks and followed by 7 blanks, ends at
      // the label's right edge; of a longer one only the last width characters stay.
      const size_t used = line.find_last_not_of(' ') + 1;
      const size_t total = used + kReferenceMargin;
      const size_t dropped = total > width ? total - width : 0;
      if (dropped < used) {
        row.replace(start + width - (total - dropped), used - dropped, line, dropped,
                    used - dropped);
      }
    } else {
      // Other lines are left-aligned and cut to width.
      const size_t size = line.size() < width ? line.size() : width;
      row.replace(start, size, line, 0, size);
    }
  }
  // StoreLetterSelection sets labelsAcross to 2, so every second label prints the row.
  if (labels.labelsInRow >= selection.labelsAcross) PrintLabelRow();
}

void PrintLabelRow() {
  LetterState& state = Letters();
  const LetterSelection& selection = state.selection;
  if (!LabelGeometryFits(selection)) return;
  LabelWorkArea& labels = state.labels;
  const size_t width = static_cast<size_t>(selection.labelWidth);
  // A page begins only when a row arrives with no page open, so an empty batch spools no page.
  if (!labels.pageOpen) {
    labels.pageOpen = true;
    print::SpoolPage(labels.labelPageLength);
    print::SpoolCommand("@e");
  }
  for (int16_t i = 0; i < selection.labelLines && i < kLabelRowLines; ++i) {
    std::string& line = labels.labelRowLines[static_cast<size_t>(i)];
    const std::string_view row = Prefix(line, kLabelRowColumns);
    // With width 48 the pieces start at columns 1 and 49; a piece past the end of a short line is
    // spooled empty.
    for (size_t column = 1; column <= kLabelRowColumns; column += width) {
      const std::string_view piece =
          column - 1 < row.size() ? row.substr(column - 1, width) : std::string_view();
      print::SpoolText(static_cast<int16_t>(column), piece, 0);
    }
    print::SpoolText(0, "", 1);
    // Each line is emptied as soon as it is spooled, ready for the next row.
    line.clear();
  }
  labels.labelsInRow = 0;
  const int16_t lineCount = print::Spool().lineCount;
  // The page stays open while the spool's line count is above 0 and below the page length;
  // reaching the length makes the next row start a new page.
  labels.pageOpen = lineCount > 0 && lineCount < labels.labelPageLength;
}

}  // namespace app
