// Hostile templates and readable files for zurtext: any bytes taken as a template come
// back from their readable form unchanged; any bytes taken as a readable file, in each
// encoding, are refused with a reason or give a template whose readable form gives it
// again; and the checker reads any template (which may include a second fuzzed one, or
// itself) to its end. Any crash, hang or sanitizer report is a fault.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "session/session.h"
#include "tools/zurtext/readable_form.h"
#include "tools/zurtext/template_check.h"

namespace {

using fuzz_support::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto encoding = static_cast<zurtext::Encoding>(in.ConsumeIntegralInRange<int>(0, 2));
  const std::string included = in.ConsumeRandomLengthString(2048);
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  // The bytes as a template: out to the readable form and back, unchanged.
  std::string back;
  zurtext::ImportProblem problem;
  Check(zurtext::ImportTemplate(zurtext::ExportTemplate(bytes), zurtext::Encoding::kUtf8, back,
                                problem));
  Check(back == bytes);

  // The bytes as a readable file.
  std::string made;
  if (zurtext::ImportTemplate(bytes, encoding, made, problem)) {
    std::string again;
    Check(zurtext::ImportTemplate(zurtext::ExportTemplate(made), zurtext::Encoding::kUtf8, again,
                                  problem));
    Check(again == made);
  } else {
    Check(!problem.reason.empty());
  }

  // The bytes as a template the checker reads, with a piece it may include.
  const std::string& dir = fuzz_support::PrivateDir();
  fuzz_support::MakeFolder(dir + "TEXTOS");
  fuzz_support::WriteBytes(dir + "TEXTOS/FUZZ.txt", bytes);
  fuzz_support::WriteBytes(dir + "TEXTOS/INC.txt", included);
  session::ResetSession();
  session::Session().rootDir = dir;
  const zurtext::TextCodes texts{true, "", {"FUZZ", "INC"}};
  const zurtext::CheckReport report = zurtext::CheckTemplates({"FUZZ"}, texts);
  Check(report.templates == 1);
  for (const zurtext::CheckFinding& f : report.findings) Check(!f.file.empty() && !f.message.empty());
  return 0;
}
