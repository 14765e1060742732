// The lookup window over 100,000 owners: how long it takes to open (the first page is
// read, nothing more) and to page through the list, on the in-memory console.
//   bench_forms_lookup [--benchmark_filter=...]
// BM_LookupOpen: open the window over the whole file and leave with Enter.
// BM_LookupPageDown: open, PgDn 50 times, Enter; the time per PgDn is reported.
// BM_LookupPageUp: open, PgDn 50 times, PgUp 50 times, Enter (scrolling back reads the
// work file only).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "console/console_state.h"
#include "forms/form_model.h"
#include "forms/keys.h"
#include "forms/lookup.h"
#include "platform/packed_digits.h"
#include "records/record_access.h"
#include "records/record_layouts.h"
#include "session/session.h"
#include "terminal/terminal.h"
#include "terminal/terminal_memory.h"
#include "tests/support/module_record_files.h"

namespace {

// The owner count; MakeOwners numbers the owners i = 0 .. 99,999, so the first half of each owner
// code runs 1 .. 10 and the second half 0 .. 9,999.
constexpr int kOwners = 100000;
constexpr int16_t kOwnerLookup = 3;

// Writes the number with at least four digits, zero-padded (42 becomes "0042"), and returns
// PackDigits of that text; the numbers passed here are at most 9,999.
std::string Packed(int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return platform::PackDigits(digits);
}

// A failed setup step ends the whole process with exit code 1 and the reason on stderr, before any
// timing.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_forms_lookup: %s\n", what);
    std::exit(1);
  }
}

// Owner i gets the code Packed(1 + i / 10000) + Packed(i % 10000), the name "Propietari i*Nom" and
// the unit (i % 40) + "a"; i = 12,345 gives Packed(2) + Packed(2345) and unit "25a". The buffer is
// first filled with blanks, so every field not set is blank.
void MakeOwners(const std::string& root) {
  auto owner = [](size_t i) {
    records::OwnerRecord::Buffer b;
    b.fill(' ');
    records::SetFieldText(
        b, records::OwnerRecord::ownerCode,
        Packed(static_cast<int>(1 + i / 10000)) + Packed(static_cast<int>(i % 10000)));
    records::SetFieldText(b, records::OwnerRecord::ownerName,
                          "Propietari " + std::to_string(i) + "*Nom");
    records::SetFieldText(b, records::OwnerRecord::unit, std::to_string(i % 40) + "a");
    return std::string(b.data(), b.size());
  };
  Check(testing_support::MakeModuleFile(root, records::kOwnersFile, kOwners, owner) == 0,
        "the owners file");
}

// The form text written to FORM.ZPN, with CRLF line ends: two opening lines, fifteen lines whose
// second value steps 1, 6, ..., 71, a count line "3" and three identical lines with the title
// "Propietaris".
std::string FormFile() {
  std::string text = "1,15\r\n\"d,1b\",15,0,0,0,0,0\r\n";
  for (int i = 0; i < 15; ++i) {
    text += "25," + std::to_string(1 + 5 * i) + ",\"\",4,0,0,4,0,0,\"\"\r\n";
  }
  text += "3\r\n";
  for (int i = 0; i < 3; ++i) text += "513,0,2,5,24,75,0,\"Propietaris\",0\r\n";
  return text;
}

// The whole owners file, from its first record.
int16_t WholeFile(int16_t, std::string& startKey, std::string& bound) {
  startKey.clear();
  bound.clear();
  return 0;
}

struct Fixture {
  std::string root;
  // Taken before the terminal is moved into InstallTerminal, so the benchmarks can still queue
  // keys on it.
  terminal::MemoryTerminal* terminal = nullptr;
  records::OwnerRecord::Buffer buffer{};
};

// A flag apart from Data(), so main can learn whether the fixture was built without calling
// Data(), which would build 100,000 owners only to remove them.
bool& DataMade() {
  static bool made = false;
  return made;
}

Fixture& Data() {
  // Built once, on the first benchmark that calls Data(); DataMade is set first.
  static Fixture f = [] {
    DataMade() = true;
    Fixture x;
    char pattern[] = "/tmp/zurbench-XXXXXX";
    x.root = std::string(::mkdtemp(pattern)) + "/";
    MakeOwners(x.root);
    auto terminal = std::make_unique<terminal::MemoryTerminal>();
    x.terminal = terminal.get();
    terminal::InstallTerminal(std::move(terminal));
    session::SessionContext& s = session::Session();
    // Work and terminal directories point into the temporary root, so any files the window writes
    // are removed with it at the end.
    s.workDir = x.root;
    s.terminalDir = x.root;
    s.languageCode = "CAT";
    const std::string form = x.root + "FORM.ZPN";
    std::FILE* out = std::fopen(form.c_str(), "wb");
    Check(out != nullptr, "form file");
    const std::string text = FormFile();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::string message;
    Check(forms::LoadFormDefinitionFrom(form, message) == forms::kFormLoaded, "form");
    forms::LookupHooks hooks{};
    // Only the startKey hook is set; the other hooks stay value-initialised.
    hooks.startKey = WholeFile;
    forms::SetLookupHooks(hooks);
    return x;
  }();
  return f;
}

// Called at the start of each benchmark, because each one ends by resetting the record manager.
void OpenOwners(Fixture& f) {
  int16_t status = 0;
  std::string path = f.root;
  path += records::kOwnersFile.name;
  records::OpenRecordFile(records::kOwnersFile.fileNumber, path, f.buffer, status);
  Check(status == 0, "open owners");
}

// All keys are queued before the window opens and are consumed in order; Enter (13) comes last.
// The run fails unless the result is 0 and the terminal does not report Starved.
void RunWindow(Fixture& f, int pageDowns, int pageUps) {
  for (int i = 0; i < pageDowns; ++i) f.terminal->PushScan(terminal::scan::kPageDown);
  for (int i = 0; i < pageUps; ++i) f.terminal->PushScan(terminal::scan::kPageUp);
  f.terminal->PushCharacter(13);
  // A fresh copy, since LookupWindow takes its arguments by reference.
  int16_t lookup = kOwnerLookup;
  int16_t result = -1;
  forms::LookupWindow(lookup, result);
  Check(result == 0 && !f.terminal->Starved(), "lookup");
}

void BM_LookupOpen(benchmark::State& state) {
  Fixture& f = Data();
  OpenOwners(f);
  for (auto _ : state) RunWindow(f, 0, 0);
  int16_t status = 0;
  records::ResetRecordManager(status);
  records::ResetRecordAccessState();
}
BENCHMARK(BM_LookupOpen)->Unit(benchmark::kMillisecond);

void BM_LookupPageDown(benchmark::State& state) {
  Fixture& f = Data();
  OpenOwners(f);
  for (auto _ : state) RunWindow(f, 50, 0);
  // With 50 PgDn per iteration, the items rate is PgDn per second.
  state.SetItemsProcessed(50 * state.iterations());  // PgDn per second
  int16_t status = 0;
  records::ResetRecordManager(status);
  records::ResetRecordAccessState();
}
BENCHMARK(BM_LookupPageDown)->Unit(benchmark::kMillisecond);

void BM_LookupPageUp(benchmark::State& state) {
  Fixture& f = Data();
  OpenOwners(f);
  for (auto _ : state) RunWindow(f, 50, 50);
  int16_t status = 0;
  records::ResetRecordManager(status);
  records::ResetRecordAccessState();
}
BENCHMARK(BM_LookupPageUp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The owners file and the work files go with the run.
  int16_t status = 0;
  records::ResetRecordManager(status);
  std::error_code ec;
  // Checked so that a run whose filter selects no benchmark does not build the data just to delete
  // it.
  if (DataMade()) std::filesystem::remove_all(Data().root, ec);
  return 0;
}
