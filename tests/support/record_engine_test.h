#pragma once
// What the record manager's suites share: a fixture that runs each test on one engine
// (SQLite files, or PostgreSQL when ZUR_TEST_PG names a server), and a clock for the
// age of rows read ahead that moves only when a test moves it. Files are reached
// through recman::RecordFile (recman/record_file.h).

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "recman/record_file.h"
#include "recman/record_manager.h"
#include "recman/record_status.h"
#include "tests/support/postgres.h"

namespace testing_support {

// A suite parameterised over the engines. Every test starts with no file open and the
// busy timeout given, on a fresh engine scope (skipped when PostgreSQL has no server),
// and ends with the files closed and the manager's timeouts and clock back at their
// defaults. A derived SetUp calls this one first and returns when the test
// IsSkipped() or has failed.
class RecordEngineTest : public ::testing::TestWithParam<RecordEngine> {
 protected:
  explicit RecordEngineTest(int busyTimeoutMilliseconds) : busyTimeout_(busyTimeoutMilliseconds) {}

  void SetUp() override {
    ASSERT_EQ(recman::ResetRecordManager(), recman::kStatusSuccess);
    recman::SetRecordManagerBusyTimeout(busyTimeout_);
    ZUR_USE_RECORD_ENGINE(engine, GetParam());
  }
  void TearDown() override {
    EXPECT_EQ(recman::ResetRecordManager(), recman::kStatusSuccess);
    recman::SetRecordManagerBusyTimeout(2000);
    recman::SetRecordManagerReadAheadAge(50);
    recman::SetRecordManagerClock(nullptr);
    engine.reset();
  }

  std::unique_ptr<EngineScope> engine;

 private:
  int busyTimeout_;
};

// The record manager's clock for the age of rows read ahead, standing still until
// Advance moves it, for as long as the object lives (one at a time).
class ManualRecordClock {
 public:
  ManualRecordClock() {
    now_ = 0;
    recman::SetRecordManagerClock(&Now);
  }
  ~ManualRecordClock() { recman::SetRecordManagerClock(nullptr); }
  ManualRecordClock(const ManualRecordClock&) = delete;
  ManualRecordClock& operator=(const ManualRecordClock&) = delete;

  void Advance(int64_t milliseconds) { now_ += milliseconds; }

 private:
  static int64_t Now() { return now_; }
  static inline int64_t now_ = 0;
};

}  // namespace testing_support
