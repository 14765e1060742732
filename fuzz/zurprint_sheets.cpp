// Hostile label-sheet catalogues for the print program: any bytes are read as a file of
// the catalogue; every sheet read is looked up by its name and, when two across, placed
// and drawn with a small label batch. Whatever the catalogue says, a sheet that is read
// has positive sizes, and placing either succeeds or says why.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/zurprint/label_sheet.h"
#include "tools/zurprint/print_job.h"
#include "tools/zurprint/sheet_catalogue.h"

namespace {

// Four labels of three lines, two to a row, as the module spools them.
const char kSpool[] =
    "DEVICE\r\nPAGE 6 \r\n*@e\r\n"
    " 1 ,     H001001, 0 \r\n 11 ,     H001002, 0 \r\n 0 ,, 1 \r\n"
    " 1 ,Anna Serra, 0 \r\n 11 ,Joan Pujol, 0 \r\n 0 ,, 1 \r\n"
    " 1 ,Girona, 0 \r\n 11 ,Lleida, 0 \r\n 0 ,, 1 \r\n"
    " 1 ,     H001003, 0 \r\n 0 ,, 1 \r\n 1 ,Pere Mas, 0 \r\n 0 ,, 2 \r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz_support::PrivateDir() + "sheets";
  fuzz_support::MakeFolder(folder);
  fuzz_support::WriteBytes(folder + "/fuzz-templates.xml",
                           std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string spool = fuzz_support::PrivateDir() + "zurprint.tmp";
  fuzz_support::WriteBytes(spool, kSpool);

  zurprint::Catalogue catalogue;
  std::string reason;
  fuzz_support::Check(zurprint::LoadCatalogue(folder, catalogue, reason));
  size_t tried = 0;
  for (const zurprint::LabelSheet& sheet : catalogue.sheets) {
    if (++tried > 8) break;
    fuzz_support::Check(sheet.labelWidth > 0 && sheet.labelHeight > 0 && sheet.pageWidth > 0 &&
                        sheet.pageHeight > 0 && !sheet.layouts.empty());
    fuzz_support::Check(zurprint::FindSheet(catalogue, sheet.Name()) != nullptr);
    zurprint::CloseNames(catalogue, sheet.Name() + "x", 3);
    std::string what;
    if (!zurprint::IsTwoAcross(sheet, what)) {
      fuzz_support::Check(!what.empty());
      continue;
    }
    zurprint::LabelBatch batch{10, 3, 2 * sheet.layouts[0].ny};
    zurprint::LabelPlacement placement;
    if (!zurprint::PlaceLabels(sheet, batch, "", placement, reason)) {
      fuzz_support::Check(!reason.empty());
      continue;
    }
    if (batch.perPage != 4) continue;  // the spool above has pages of four labels
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* memory = ::open_memstream(&buffer, &length);
    if (memory == nullptr) continue;
    {
      zurprint::LabelSheetRenderer renderer(placement);
      zurprint::SpoolSummary summary;
      if (renderer.Open(memory, reason)) {
        fuzz_support::Check(zurprint::ReadSpool(spool, renderer, summary, reason));
        renderer.Close(reason);
      }
    }
    std::fclose(memory);
    std::free(buffer);
  }
  return 0;
}
