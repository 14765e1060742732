// zurtext's checker and preview on the demo installation (laid out by demo/layout.py,
// its records loaded with the data tool's import):
//   - the checker over 1,000 templates (the demo's letters and pieces, copied under
//     numbered codes, each letter including the demo's pieces), every finding sorted
//     and printed as the program does;
//   - the preview of one owner's reminder (four pending receipts): session, record
//     files, field file, merge, spool and the print program's text rendering, as
//     `zurtext preview RECORDA --owner 1.6` does after its start.
//   bench_zurtext_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/zurdata/data_tool.h"
#include "tools/zurtext/installation.h"
#include "tools/zurtext/template_check.h"
#include "tools/zurtext/template_preview.h"

namespace {

constexpr int kTemplates = 1000;

struct Folder {
  std::string path;
  Folder() {
    char pattern[] = "/tmp/zurtextbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    path = std::string(pattern) + "/";
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The demo installation with its records, made once.
const std::string& Demo() {
  static Folder folder;
  static const bool made = [] {
    const std::string layout = "python3 '" + std::string(ZUR_SOURCE_DIR) + "/demo/layout.py' '" +
                               folder.path + "' --date 20260315 >/dev/null";
    if (std::system(layout.c_str()) != 0) return false;
    std::ostringstream out, err;
    if (zurdata::Init(folder.path, out, err) != 0) return false;
    for (auto [kind, file] : {std::pair{zurdata::Kind::kTexts, "texts.csv"},
                              std::pair{zurdata::Kind::kProperties, "properties.csv"},
                              std::pair{zurdata::Kind::kOwners, "owners.csv"},
                              std::pair{zurdata::Kind::kReceipts, "receipts.csv"}}) {
      const std::string csv = std::string(ZUR_SOURCE_DIR) + "/demo/data/" + file;
      if (zurdata::Import(folder.path, kind, csv, false, false, out, err) != 0) return false;
    }
    return true;
  }();
  if (!made) std::abort();
  return folder.path;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An installation of 1,000 templates: the demo's own and numbered copies of its
// letters, which include the demo's pieces by name.
const std::string& ThousandTemplates(zurtext::TextCodes& texts) {
  static Folder folder;
  static zurtext::TextCodes codes{true, "", {}};
  static const bool made = [] {
    const std::string textos = Demo() + "TEXTOS/";
    std::filesystem::create_directories(folder.path + "TEXTOS");
    int written = 0;
    for (const auto& e : std::filesystem::directory_iterator(textos)) {
      std::filesystem::copy_file(e.path(), folder.path + "TEXTOS/" + e.path().filename().string());
      codes.codes.insert(e.path().stem().string());
      ++written;
    }
    const char* letters[] = {"RECORDA", "CONVOCA", "CIRCULAR", "RECUERDA", "LEMBRETE", "RAPEL"};
    for (int i = 0; written < kTemplates; ++i, ++written) {
      char code[16];
      std::snprintf(code, sizeof code, "T%04d", i);
      std::ofstream(folder.path + "TEXTOS/" + code + ".txt", std::ios::binary)
          << Bytes(textos + letters[i % 6] + ".txt");
      codes.codes.insert(code);
    }
    return true;
  }();
  (void)made;
  texts = codes;
  return folder.path;
}

void BM_CheckThousandTemplates(benchmark::State& state) {
  zurtext::TextCodes texts;
  const std::string root = ThousandTemplates(texts);
  std::string why;
  setenv("ZURROOT", root.c_str(), 1);
  if (!zurtext::OpenInstallation(root, why)) std::abort();
  size_t findings = 0;
  for (auto _ : state) {
    const zurtext::CheckReport report = zurtext::CheckTemplates({}, texts);
    std::ostringstream out;
    zurtext::PrintReport(report, out);
    if (report.templates != kTemplates) std::abort();
    findings = report.findings.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["templates/s"] =
      benchmark::Counter(static_cast<double>(kTemplates), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckThousandTemplates)->Unit(benchmark::kMillisecond);

void BM_PreviewOneOwner(benchmark::State& state) {
  const std::string root = Demo();
  setenv("ZURROOT", root.c_str(), 1);
  setenv("ZURTMP", (root + "TMP/").c_str(), 1);
  unsetenv("ZURDB");
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  zurtext::PreviewOptions options;
  options.code = "RECORDA";
  options.owner = "1.6";
  for (auto _ : state) {
    std::string why;
    if (!zurtext::OpenInstallation(root, why)) std::abort();
    std::ostringstream messages;
    if (zurtext::Preview(options, sink, messages, messages) != 0) {
      std::fputs(messages.str().c_str(), stderr);
      std::abort();
    }
  }
  std::fclose(sink);
}
BENCHMARK(BM_PreviewOneOwner)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
