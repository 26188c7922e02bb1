#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/messages/batch_question.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"
#include "platform/messages/scripted_backend.h"

TEST(Messages, ScriptedBackendRecordsAndAnswersInOrder) {
  ScriptedMessageBackend script;
  script.QueueAnswer(true);
  ShowError("disk full");
  ShowWarning("careful");
  ShowInformation("detail");
  EXPECT_TRUE(AskYesNo("Overwrite ?", "Select Output"));
  EXPECT_FALSE(AskOkCancel("Go on?", "Question"));  // queue empty: No
  ASSERT_EQ(script.Shown().size(), 5u);
  EXPECT_EQ(script.Shown()[0].caption, "ERROR");
  EXPECT_EQ(script.Shown()[1].caption, "Warning");
  EXPECT_EQ(script.Shown()[3].caption, "Select Output");
  EXPECT_EQ(script.Shown()[3].kind, MessageKind::QuestionYesNo);
  EXPECT_EQ(script.Texts(MessageKind::Error), std::vector<std::string>{"disk full"});
}

namespace {
// A backend that knows only yes and no, like the terminal's.
class PlainBackend : public MessageBackend {
 public:
  bool answer = false;
  int asked = 0;
  void Show(const Message&) override {}
  bool Ask(const Message&) override {
    ++asked;
    return answer;
  }
};
}  // namespace

TEST(Messages, BatchQuestionsOfferToAllWhereTheBackendCanAndAskPlainlyElsewhere) {
  {
    ScriptedMessageBackend script;
    script.QueueAnswer(BatchAnswer::YesToAll);
    script.QueueAnswer(BatchAnswer::NoToAll);
    script.QueueAnswer(BatchAnswer::YesToAll);
    EXPECT_EQ(AskYesNoForAll("a.mpg already exists", "Select Output"), BatchAnswer::YesToAll);
    EXPECT_EQ(AskYesNoForAll("b.mpg already exists", "Select Output"), BatchAnswer::NoToAll);
    EXPECT_TRUE(AskYesNo("c.mpg already exists", "Select Output"));  // a plain question takes it as Yes
    EXPECT_EQ(AskYesNoForAll("d.mpg already exists", "Select Output"), BatchAnswer::No);  // queue empty
    EXPECT_EQ(script.Texts(MessageKind::QuestionYesNo).size(), 4u);
  }
  PlainBackend plain;
  SetMessageBackend(&plain);
  plain.answer = true;
  EXPECT_EQ(AskYesNoForAll("a.mpg already exists", "Select Output"), BatchAnswer::Yes);
  plain.answer = false;
  EXPECT_EQ(AskYesNoForAll("a.mpg already exists", "Select Output"), BatchAnswer::No);
  EXPECT_EQ(plain.asked, 2);
  SetMessageBackend(nullptr);
}

TEST(Messages, WorkerThreadMessagesReachTheBackend) {
  ScriptedMessageBackend script;
  std::thread worker([] { ShowError("from worker"); });
  worker.join();
  EXPECT_EQ(script.Texts(MessageKind::Error), std::vector<std::string>{"from worker"});
}

TEST(Messages, FormatMessageFillsPlaceholders) {
  EXPECT_EQ(FormatMessage("Can't open '%s', or unknown video format!", "a.avi"),
            "Can't open 'a.avi', or unknown video format!");
  EXPECT_EQ(FormatMessage("%d frames", 250), "250 frames");
}

TEST(EngineReport, KeepsLastErrorAndAtMost400Warnings) {
  ScriptedMessageBackend script;
  MPEGEncClearReport();
  MPEGEncReportError("MPEGEnc: Invalid frame rate.");
  for (int i = 0; i < 450; ++i) MPEGEncReportWarning("w" + std::to_string(i));
  MPEGEncReportInfo("Video encoding done.");
  EXPECT_EQ(MPEGEncLastError(), "MPEGEnc: Invalid frame rate.");
  ASSERT_EQ(MPEGEncWarnings().size(), kMaxEngineWarnings);
  EXPECT_EQ(MPEGEncWarnings().back(), "w399");
  EXPECT_EQ(script.Shown().front().caption, "ERROR");
  EXPECT_EQ(script.Texts(MessageKind::Information), std::vector<std::string>{"Video encoding done."});
  MPEGEncClearReport();
  EXPECT_TRUE(MPEGEncLastError().empty());
  EXPECT_TRUE(MPEGEncWarnings().empty());
}
