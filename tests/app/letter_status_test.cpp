// The operator's message for what stopped a batch.

#include <gtest/gtest.h>

#include <string>

#include "app/letter_status.h"
#include "session/session.h"

namespace {

// Each status, with the name it carries, must give its Catalan message in upper case, with the
// name placed in it. kLetterOk gives an empty message.
TEST(LetterProblemMessage, NamesWhatStoppedTheBatch) {
  session::ResetSession();
  session::Session().languageCode = "CAT";
  const struct {
    int16_t status;
    const char* name;
    const char* expected;
  } cases[] = {
      {app::kLetterOk, "", ""},
      {app::kTemplateNotFound, "CARTA", "NO ES POT OBRIR LA PLANTILLA CARTA"},
      {app::kIncludesTooDeep, "SELF", "MASSA PLANTILLES INCLOSES UNA DINS L'ALTRA A SELF"},
      {app::kFieldFileNotWritten, "/tmp/merge.tmp", "NO ES POT ESCRIURE EL FITXER /tmp/merge.tmp"},
      {app::kBadLabelGeometry, "",
       "L'AMPLADA DE L'ETIQUETA HA DE SER D'1 A 96 I LES L\xD6NIES D'1 A 100"},
  };
  for (const auto& c : cases) {
    // The status and name are brace-initialised in that order.
    const app::LetterProblem problem{c.status, c.name};
    EXPECT_EQ(app::LetterProblemMessage(problem), c.expected) << c.status;
  }
  // Reset again so the Catalan language code does not carry into later tests.
  session::ResetSession();
}

}  // namespace
