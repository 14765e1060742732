#include "app/letter_state.h"

namespace app {
namespace {

// Record buffers start blank, as the record files' unused bytes are: a file with
// shorter records leaves the rest of its buffer blank, never zero bytes.
void BlankBuffers(LetterRecordBuffers& buffers) {
  buffers.text.fill(' ');
  buffers.property.fill(' ');
  buffers.owner.fill(' ');
  buffers.receipt.fill(' ');
}

}  // namespace

LetterState& Letters() {
  static LetterState state = [] {
    LetterState s;
    BlankBuffers(s.buffers);
    return s;
  }();
  return state;
}

void ResetLetterState() {
  LetterState& s = Letters();
  s.selection = LetterSelection{};
  for (std::string& line : s.addressBlock) line.clear();
  for (std::string& line : s.labels.labelRowLines) line.clear();
  s.labels.labelsInRow = 0;
  s.labels.pageOpen = false;
  s.labels.labelPageLength = 0;
  s.columnTable.fill(ColumnDefinition{});
  s.letterPageCount = 0;
  s.pendingCount = 0;
  s.pendingTotal = 0;
  BlankBuffers(s.buffers);
  s.fieldText.clear();
}

}  // namespace app
