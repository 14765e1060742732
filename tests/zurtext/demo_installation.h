#pragma once
// The demo installation for zurtext's tests: laid out by demo/layout.py (its templates,
// settings, forms and help) with its records loaded from demo/data by the data tool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zurtext_test {

inline void Shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Lays the demo out in root (ending with "/") for the working date 15 March 2026 in a
// Catalan terminal, and loads its records.
inline void MakeDemoInstallation(const std::string& root) {
  const std::string source = ZUR_SOURCE_DIR;
  Shell("python3 '" + source + "/demo/layout.py' '" + root +
        "' --date 20260315 --language CAT >/dev/null");
  Shell(std::string(ZUR_ZURDATA) + " --root '" + root + "' init >/dev/null");
  for (const char* kind : {"texts", "properties", "owners", "receipts"}) {
    Shell(std::string(ZUR_ZURDATA) + " --root '" + root + "' import " + kind + " '" + source +
          "/demo/data/" + kind + ".csv' >/dev/null");
  }
}

}  // namespace zurtext_test
