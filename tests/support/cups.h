#pragma once
// Test helpers for printing through a real print server. The tests find one through
// ZUR_TEST_CUPS, "SERVER,QUEUE,FOLDER": the server for CUPS_SERVER (127.0.0.1:PORT), a
// queue that turns jobs into PDFs (cups-pdf), and the folder those PDFs appear in
// (scripts/cups-test-server.sh starts such a server and prints the value). Without it
// the tests that need the server are skipped.

#include <optional>
#include <string>

namespace testing_support {

struct TestCups {
  std::string server;  // for CUPS_SERVER
  std::string queue;
  std::string folder;  // ends with "/"
};

// The server of ZUR_TEST_CUPS; nullopt when it is not set or not of that form.
std::optional<TestCups> TestCupsServer();

// The reason given when such a test is skipped.
inline constexpr const char* kNoTestCups =
    "no print server for the tests: set ZUR_TEST_CUPS (scripts/cups-test-server.sh start DIR "
    "prints it)";

// "ZurPDF-12" of a message that names the job: 12. -1 when there is none.
long JobNumber(const std::string& message, const std::string& queue);

// Waits until the queue's PDF of job number `job` is in the folder and no longer grows;
// its path, or "" after timeoutMs.
std::string WaitForJobPdf(const TestCups& cups, long job, int timeoutMs);

// A port of 127.0.0.1 that nothing listens on (bound and let go again).
int FreeLocalPort();

}  // namespace testing_support
