// Hostile input to the forms: arbitrary bytes as a form definition file, and as the
// lookup window's work file browsed with arbitrary keys. A loaded model must keep
// its promises (every value exactly its field's width, links to things that exist,
// boxes on the console); any crash, hang or sanitizer report is a fault.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "forms/form_model.h"
#include "forms/keys.h"
#include "forms/lookup.h"
#include "fuzz/fuzz_support.h"
#include "terminal/terminal.h"
#include "terminal/terminal_memory.h"
#include "session/session.h"

namespace {

// Aborts on a failed check, so libFuzzer keeps the input.
void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& WorkDir() {
  return fuzz_support::PrivateDir();
}

// Replaces the file with the bytes, aborting when it cannot be opened.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Walks every screen, field and lookup the loaded model counts and aborts when a promise fails: a
// next screen in 0 .. screenCount and not itself, a value exactly its field's width, a field
// lookup in 0 .. lookupCount.
void CheckModel() {
  const forms::FormModel& m = forms::Form();
  for (int16_t s = 1; s <= m.screenCount; ++s) {
    const forms::Screen* screen = forms::FindScreen(s);
    Check(screen != nullptr);
    Check(screen->nextScreen >= 0 && screen->nextScreen <= m.screenCount);
    Check(screen->nextScreen != s);
    for (int16_t f = 1; f <= screen->fieldCount; ++f) {
      const forms::FormField* field = forms::FindField(s, f);
      Check(field != nullptr);
      Check(static_cast<int>(field->value.size()) == field->width);
      Check(field->lookup >= 0 && field->lookup <= m.lookupCount);
    }
  }
  for (int16_t l = 1; l <= m.lookupCount; ++l) {
    const forms::Lookup* lookup = forms::FindLookup(l);
    Check(lookup != nullptr);
    // A box needs at least one row and one column inside its border: rows 3 to 10 pass, rows 3 to
    // 4 fail since 3 + 1 is not below 4.
    Check(lookup->box[0] >= 1 && lookup->box[2] <= 25 && lookup->box[0] + 1 < lookup->box[2]);
    Check(lookup->box[1] >= 1 && lookup->box[3] <= 80 && lookup->box[1] + 1 < lookup->box[3]);
  }
}

// A form whose only lookup browses the work file as it is.
void LoadWorkFileForm() {
  std::string text = "1,15\r\n\"\",15,0,0,0,0,0\r\n";
  // Fifteen field lines whose second number runs 1, 6, 11 ... 71, from 1 + 5 * i.
  for (int i = 0; i < 15; ++i)
    text += "25," + std::to_string(1 + 5 * i) + ",\"\",4,0,0,4,0,0,\"\"\r\n";
  text += "1\r\n0,0,3,10,9,60,0,\"Entrades\",0\r\n";
  WriteBytes(WorkDir() + "WORK.ZPN", text);
  std::string message;
  // The text is fixed, so a load that fails here aborts whatever the input.
  Check(forms::LoadFormDefinitionFrom(WorkDir() + "WORK.ZPN", message) == forms::kFormLoaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto terminal = std::make_unique<terminal::MemoryTerminal>();
  terminal::MemoryTerminal* t = terminal.get();
  terminal::InstallTerminal(std::move(terminal));
  forms::ResetInput();
  session::ResetSession();
  session::Session().workDir = WorkDir();
  session::Session().languageCode = "CAT";

  // One bool picks between a fuzzed definition file and a fixed form whose lookup browses a fuzzed
  // work file.
  if (in.ConsumeBool()) {
    WriteBytes(WorkDir() + "FUZZ.ZPN", in.ConsumeRemainingBytesAsString());
    std::string message;
    const int16_t status = forms::LoadFormDefinitionFrom(WorkDir() + "FUZZ.ZPN", message);
    if (status == forms::kFormLoaded) {
      CheckModel();
    } else {
      // A refused file must leave no screens and must give a message.
      Check(forms::Form().screenCount == 0 && !message.empty());
    }
  } else {
    LoadWorkFileForm();
    const uint8_t keys[] = {terminal::scan::kUp,     terminal::scan::kDown,
                            terminal::scan::kPageUp, terminal::scan::kPageDown,
                            terminal::scan::kLeft,   terminal::scan::kRight};
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 40);
    // Only movement scan codes are queued, then character 13; Starved is checked afterwards, so
    // the window must not ask for more keys than were pushed.
    for (size_t i = 0; i < count; ++i) t->PushScan(keys[in.ConsumeIntegralInRange<size_t>(0, 5)]);
    t->PushCharacter(13);
    // The work file gets the bytes left over, written after the keys are drawn and before the
    // window opens.
    WriteBytes(forms::BrowseFilePath(), in.ConsumeRemainingBytesAsString());
    int16_t lookup = 1;
    int16_t result = 0;
    forms::LookupWindow(lookup, result);
    Check(result == 0 || result == -1);
    Check(!t->Starved());
  }
  // Clears the form and removes the terminal so the next input starts empty.
  forms::ResetForm();
  terminal::InstallTerminal(nullptr);
  return 0;
}
