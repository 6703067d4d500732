/*
 * Exercises the process-wide prompt service. It checks the throwing fallback used when no service
 * is installed, and that ScriptedPrompter installs itself for its scope and restores the previous
 * service. It also checks that scripted answers are used first-in first-out, that each request is
 * recorded field by field, that one-button boxes are auto-acknowledged unless this is switched
 * off, that file dialogs return the path in the answer text, and that optionBox checks the option
 * count before asking.
 */
#include "common/prompt.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(PromptService, WithoutAServiceEveryBoxIsAnErrorNamingTheBox) {
  // Clears whatever service is installed so that prompts() falls back to the throwing default; the
  // previous service is put back at the end.
  PromptService* previous = setPrompts(nullptr);
  try {
    yesNoBox("Possible Version Conflict", "Continue?");
    // Reached only if yesNoBox returned; with the fallback in place it throws before this point.
    ADD_FAILURE() << "a box without a service must throw";
  } catch (const std::logic_error& e) {
    // The message is built by describe: the kind's name, the quoted title, a colon and the text.
    EXPECT_NE(std::string(e.what()).find("yes/no box \"Possible Version Conflict\": Continue?"),
              std::string::npos);
  }
  setPrompts(previous);
}

TEST(ScriptedPrompter, InstallsItselfAndRestoresThePreviousService) {
  PromptService* before = &prompts();
  {
    ScriptedPrompter outer;
    EXPECT_EQ(&prompts(), &outer);
    {
      ScriptedPrompter inner;
      EXPECT_EQ(&prompts(), &inner);
    }
    EXPECT_EQ(&prompts(), &outer);
  }
  EXPECT_EQ(&prompts(), before);
}

TEST(ScriptedPrompter, AnswersInOrderAndRecordsEachBoxWordForWord) {
  ScriptedPrompter script;
  // There are three answers for the three boxes that need one. The info box between them is
  // auto-acknowledged and takes none, so pending() ends at 0.
  script.answer(kAnswerNo).answer(kAnswerCancel).answer(3);

  EXPECT_EQ(yesNoBox("KRV Conversion", "Terminate the processing?\nTable: ntc"), kAnswerNo);
  infoBox("Done", "The database has been successfully converted.");
  EXPECT_EQ(okCancelBox("Export", "Overwrite?"), kAnswerCancel);
  // Three options is the most optionBox accepts. The scripted 3 is handed back unchanged, whatever
  // the list holds.
  EXPECT_EQ(optionBox("Target", "The target exists.", {"Replace", "Cancel", "Override"},
                      {"", "", "Convert data into the existing target database"}, 12),
            3);

  ASSERT_EQ(script.boxes().size(), 4u);
  const auto& b = script.boxes();
  EXPECT_EQ(b[0].kind, BoxKind::YesNo);
  EXPECT_EQ(b[0].title, "KRV Conversion");
  EXPECT_EQ(b[0].text, "Terminate the processing?\nTable: ntc");
  // The info box is recorded like any other box even though no answer was consumed for it.
  EXPECT_EQ(b[1].kind, BoxKind::Info);  // answered without consuming the script
  EXPECT_EQ(b[1].text, "The database has been successfully converted.");
  EXPECT_EQ(b[2].kind, BoxKind::OkCancel);
  EXPECT_EQ(b[3].kind, BoxKind::Option);
  EXPECT_EQ(b[3].options, (std::vector<std::string>{"Replace", "Cancel", "Override"}));
  EXPECT_EQ(b[3].optionStatus[2], "Convert data into the existing target database");
  EXPECT_EQ(b[3].extraHeight, 12);
  EXPECT_EQ(script.pending(), 0u);
}

TEST(ScriptedPrompter, AnUnscriptedQuestionThrowsAndIsStillRecorded) {
  ScriptedPrompter script;
  EXPECT_THROW(yesNoBox("News Flash Edit", "Do you wish to save changes?"), ScriptedPrompter::UnexpectedBox);
  ASSERT_EQ(script.boxes().size(), 1u);
  EXPECT_EQ(script.boxes()[0].title, "News Flash Edit");
}

TEST(ScriptedPrompter, WithoutAutoAcknowledgeAnInformationBoxNeedsAScript) {
  ScriptedPrompter script;
  // With auto-acknowledgement off, error, warning and info boxes take a scripted answer just as
  // questions do.
  script.setAutoAcknowledge(false);
  EXPECT_THROW(errorBox("KRV Conversion Error", "failed"), ScriptedPrompter::UnexpectedBox);
  script.answer(kAnswerOk);
  EXPECT_NO_THROW(warningBox("Warning", "careful"));
}

TEST(ScriptedPrompter, FileDialogsGiveThePathInTheAnswerText) {
  ScriptedPrompter script;
  script.answer(kAnswerOk, "/data/ap4_v7.mdb");
  BoxRequest request;
  request.kind = BoxKind::OpenFile;
  request.title = "Source database";
  request.options = {"Access databases (*.mdb)"};
  // The request is built by hand and passed straight to ask. The scripted text comes back
  // unchanged as the chosen path.
  BoxAnswer a = prompts().ask(request);
  EXPECT_EQ(a.result, kAnswerOk);
  EXPECT_EQ(a.text, "/data/ap4_v7.mdb");
}

TEST(PromptService, OptionBoxRefusesAnEmptyOrTooLongOptionList) {
  ScriptedPrompter script;
  EXPECT_THROW(optionBox("t", "q", {}), std::invalid_argument);
  EXPECT_THROW(optionBox("t", "q", {"a", "b", "c", "d"}), std::invalid_argument);
  // Both calls throw before ask is reached, so the prompter records nothing.
  EXPECT_TRUE(script.boxes().empty());
}

}  // namespace
}  // namespace kx
