// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <fstream>

#include "graph/graph_dialog.h"
#include "support/fake_controls.h"
#include "ui/comment_dialog.h"
#include "ui/options_dialog.h"
#include "ui_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Fetch controls of the open options dialog by their template id, typed as the widget each test
// needs, so the tests below read as field and box operations.
QLineEdit* Edit(COptionsDlg& options, int id) { return options.controls().Get<QLineEdit>(id); }
QCheckBox* Box(COptionsDlg& options, int id) { return options.controls().Get<QCheckBox>(id); }
void Click(COptionsDlg& options, int id) { options.controls().Get<QPushButton>(id)->click(); }

// Adds to the UI fixture a way to run the Options command with a hook that works the modal dialog
// in place of a user.
class OptionsTest : public UiTest {
 protected:
  // Runs the Options command; `act` works the dialog while it is open, and Done is pressed
  // afterwards when `done` is set (Escape otherwise).
  int RunOptions(const std::function<void(COptionsDlg&)>& act, bool done = true) {
    // Stays -1 if OnOptions returns without reaching the modal run, so a caller can tell the
    // dialog never opened.
    int result = -1;
    // The hook captures `act`, `done` and `result` by reference; this holds only because the hook
    // is cleared before RunOptions returns.
    desktop_.on_modal = [&](QDialog& dialog) {
      // A reference cast throws std::bad_cast if OnOptions runs some other dialog modally, which
      // fails the test instead of working the wrong window.
      auto& options = dynamic_cast<COptionsDlg&>(dialog);
      // Shown so that isVisible tells whether Done or Escape closed it, and so clicks and key
      // presses reach a visible dialog.
      options.show();
      act(options);
      // Done is pressed only while the dialog is still up: `act` may have closed it already, and a
      // refused Done leaves it open for the Escape below.
      if (done && options.isVisible()) Click(options, kDoneButton);
      // Escape is the fallback in every path, so the dialog is always closed and its result final
      // before the hook returns.
      if (options.isVisible()) QTest::keyClick(&options, Qt::Key_Escape);
      result = options.result();
      return result;
    };
    // OnOptions saves the main window's fields into the state before it runs the dialog, so
    // main-window warnings can come before the hook runs.
    window().OnOptions();
    // Cleared so a later modal run in the same test does not call a hook whose captured locals are
    // gone.
    desktop_.on_modal = nullptr;
    return result;
  }
};

TEST_F(OptionsTest, ShowsTheDefaults) {
  Open();
  // Passing false closes with Escape, so reading the defaults changes nothing.
  RunOptions(
      [](COptionsDlg& options) {
        EXPECT_EQ(options.windowTitle().toStdString(), "Blipcount Options");
        EXPECT_EQ(Edit(options, kPortField)->text().toStdString(), "700");
        EXPECT_EQ(Edit(options, kTicksField)->text().toStdString(), "0");
        EXPECT_EQ(Edit(options, kScrollWidthField)->text().toStdString(), "60");
        // The default title keeps its leading and trailing spaces; the field shows it unchanged.
        EXPECT_EQ(Edit(options, kGraphTitleField)->text().toStdString(), "   Counts Per Minute   ");
        for (int id : {kConnectPointsBox, kLogConfidenceBox}) {
          EXPECT_TRUE(Box(options, id)->isChecked()) << id;
        }
        for (int id : {kInsertCommasBox, kTextGraphBox, kVerticalBarsBox, kAutostartBox,
                       kWriteJpgBox, kFillBox, kCoincidenceBox}) {
          EXPECT_FALSE(Box(options, id)->isChecked()) << id;
        }
      },
      false);
}

TEST_F(OptionsTest, EscapeAppliesNothing) {
  Open();
  // Every kind of option is changed, then Escape is used; none of the changes may reach the state.
  const int result = RunOptions(
      [](COptionsDlg& options) {
        Edit(options, kPortField)->setText(QStringLiteral("8080"));
        Edit(options, kScrollWidthField)->setText(QStringLiteral("30"));
        Edit(options, kGraphTitleField)->setText(QStringLiteral("Mine"));
        Box(options, kCoincidenceBox)->click();
        Box(options, kFillBox)->click();
      },
      false);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(state_.webport, 700u);
  EXPECT_EQ(state_.scrollwidth, 60u);
  EXPECT_EQ(state_.graphtitle, "   Counts Per Minute   ");
  EXPECT_EQ(state_.coincidence, 0);
  EXPECT_EQ(state_.fillgraph, 0);
  // Escape also writes no log line.
  EXPECT_EQ(Log(), Lines{kBanner});
}

TEST_F(OptionsTest, DoneAppliesEveryValue) {
  Open();
  // Clicking a box toggles it: the two that start checked (connect points, log confidence) end at
  // 0, the other six at 1.
  RunOptions([](COptionsDlg& options) {
    Edit(options, kPortField)->setText(QStringLiteral("8080"));
    // The largest value a uint32_t holds, taken as the ticks value.
    Edit(options, kTicksField)->setText(QStringLiteral("4294967295"));
    Edit(options, kGraphTitleField)->setText(QStringLiteral("Cellar"));
    for (int id : {kConnectPointsBox, kVerticalBarsBox, kAutostartBox, kWriteJpgBox, kFillBox,
                   kLogConfidenceBox, kInsertCommasBox, kTextGraphBox}) {
      Box(options, id)->click();
    }
  });
  EXPECT_EQ(state_.webport, 8080u);
  EXPECT_EQ(state_.timingticksperminute, 4294967295u);
  EXPECT_EQ(state_.graphtitle, "Cellar");
  EXPECT_EQ(state_.connectpoints, 0);
  EXPECT_EQ(state_.verticalbars, 1);
  EXPECT_EQ(state_.autostart, 1);
  EXPECT_EQ(state_.savegraph, 1);
  EXPECT_EQ(state_.fillgraph, 1);
  EXPECT_EQ(state_.logconfidence, 0);
  EXPECT_EQ(Log(), Lines{kBanner});
  // Insert Commas and Text Graph start unchecked at every opening.
  RunOptions(
      [](COptionsDlg& options) {
        // Both boxes were clicked in the first opening but show unchecked again, while Fill keeps
        // the applied value.
        EXPECT_FALSE(Box(options, kInsertCommasBox)->isChecked());
        EXPECT_FALSE(Box(options, kTextGraphBox)->isChecked());
        EXPECT_TRUE(Box(options, kFillBox)->isChecked());
      },
      false);
}

// The options dialog's half of the exchange failures: Done shows the message, puts the focus
// back and keeps the dialog open; nothing is applied.
struct OptionsCase {
  // The options field that gets the failing text.
  int field;
  const char* text;
  // The one warning expected from Done.
  const char* message;
};

// Names the case in the test list by the field and the text typed.
void PrintTo(const OptionsCase& c, std::ostream* os) {
  *os << "field " << c.field << " \"" << c.text << "\"";
}

// Runs the options fixture once for each failing text.
class OptionsExchange : public OptionsTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsExchange, DoneStaysOpen) {
  const OptionsCase& c = GetParam();
  Open();
  bool stayed_open = false;
  const int result = RunOptions(
      [&](COptionsDlg& options) {
        // Only this field holds a bad text; the title below is a valid change.
        Edit(options, c.field)->setText(QString::fromUtf8(c.text));
        // A valid edit beside the failing one shows that a failure applies no field at all, not
        // only the bad one.
        Edit(options, kGraphTitleField)->setText(QStringLiteral("changed"));
        Click(options, kDoneButton);
        // Read right after Done and before RunOptions' Escape closes the dialog.
        stayed_open = options.isVisible();
        EXPECT_EQ(options.focusWidget(), Edit(options, c.field));
        // The whole rejected text is selected, so typing replaces it.
        EXPECT_EQ(Edit(options, c.field)->selectedText(), Edit(options, c.field)->text());
      },
      false);
  EXPECT_TRUE(stayed_open);
  // Rejected because the dialog was finally closed by Escape, not by a successful Done.
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(desktop_.warnings, Lines{c.message});
  EXPECT_EQ(state_.webport, 700u);
  EXPECT_EQ(state_.scrollwidth, 60u);
  EXPECT_EQ(state_.timingticksperminute, 0u);
  EXPECT_EQ(state_.graphtitle, "   Counts Per Minute   ");
}

// The ports just outside 1..65535, a sign in the ticks field, the scroll widths just outside
// 1..999999, an empty field and letters.
INSTANTIATE_TEST_SUITE_P(
    Fields, OptionsExchange,
    ::testing::Values(
        OptionsCase{kPortField, "65536", "Please enter an integer between 1 and 65535."},
        OptionsCase{kPortField, "0", "Please enter an integer between 1 and 65535."},
        OptionsCase{kPortField, "web", "Please enter a positive integer."},
        OptionsCase{kTicksField, "-1", "Please enter a positive integer."},
        OptionsCase{kScrollWidthField, "0", "Please enter an integer between 1 and 999999."},
        OptionsCase{kScrollWidthField, "1000000", "Please enter an integer between 1 and 999999."},
        OptionsCase{kScrollWidthField, "", "Please enter a positive integer."}));

// Both ends of each field's range are taken (the values just outside them are refused above).
TEST_F(OptionsTest, DoneTakesBothEndsOfEachRange) {
  Open();
  for (const bool low : {true, false}) {
    const int result = RunOptions([low](COptionsDlg& options) {
      Edit(options, kPortField)->setText(QString::fromUtf8(low ? "1" : "65535"));
      // Ticks takes 0 at its low end, where the other two fields start at 1.
      Edit(options, kTicksField)->setText(QString::fromUtf8(low ? "0" : "4294967295"));
      Edit(options, kScrollWidthField)->setText(QString::fromUtf8(low ? "1" : "999999"));
    });
    // Each pass is a separate opening; both must be accepted by Done.
    EXPECT_EQ(result, QDialog::Accepted) << (low ? "low" : "high");
    EXPECT_EQ(state_.webport, low ? 1u : 65535u);
    EXPECT_EQ(state_.timingticksperminute, low ? 0u : 4294967295u);
    EXPECT_EQ(state_.scrollwidth, low ? 1u : 999999u);
  }
  EXPECT_EQ(desktop_.warnings, Lines{});
}

TEST_F(OptionsTest, MainWindowFailureShowsBeforeTheDialogOpens) {
  Open();
  // A bad main-window field makes OnOptions warn while saving the fields, yet the dialog still
  // opens.
  Type(kThresholdField, "abc");
  bool opened = false;
  RunOptions(
      [&](COptionsDlg&) {
        opened = true;
        // The warning is already recorded when the hook runs, so it came before the modal run.
        EXPECT_EQ(desktop_.warnings, Lines{"Please enter a positive integer."});
      },
      false);
  EXPECT_TRUE(opened);
}

TEST_F(OptionsTest, ScrollWidthInAForeverRunStopsIt) {
  CBlipcountDlg& window = Open();
  // Sets the forever repeat, so the run started next counts without end.
  window.OnForever();
  window.OnStart();
  // One period completes, so the run has a history entry before the width changes.
  ASSERT_TRUE(CompletePeriod());
  const size_t before = Log().size();
  RunOptions([](COptionsDlg& options) {
    Edit(options, kScrollWidthField)->setText(QStringLiteral("30"));
  });
  const Lines log = Log();
  ASSERT_GE(log.size(), before + 2);
  // A scroll width change during a forever run stops it, then the cancel is logged.
  EXPECT_EQ(log[before], "Stopping: change in \"forever\" scroll window.");
  EXPECT_EQ(log[before + 1], "Cancelled.");
  EXPECT_EQ(state_.scrollwidth, 30u);
  // The history is rebuilt at the new width with every entry zero.
  ASSERT_EQ(state_.history.size(), 30u);
  for (uint32_t counts : state_.history.entries()) EXPECT_EQ(counts, 0u);
  // The stopped period still comes in and ends the run.
  queue_.RunPending();
  // The period that was still posted arrives after the stop and ends the run with the usual line.
  EXPECT_EQ(Log().back(), "Done counting.");
}

TEST_F(OptionsTest, ScrollWidthWithForeverTypedButNoDevice) {
  Open();
  // The forever value is only typed, not started; OnOptions saves it into the state first, so the
  // width change still takes the stop path.
  Type(kRepeatField, "999999999");
  RunOptions([](COptionsDlg& options) {
    Edit(options, kScrollWidthField)->setText(QStringLiteral("30"));
  });
  // With no device open, the stop reports that audio input is not open instead of cancelling.
  EXPECT_EQ(Log(), (Lines{kBanner, "Stopping: change in \"forever\" scroll window.",
                          "Audio input not open."}));
}

TEST_F(OptionsTest, ScrollWidthInNormalModeReplacesTheHistoryQuietly) {
  CBlipcountDlg& window = Open();
  Type(kRepeatField, "2");
  window.OnStart();
  ASSERT_TRUE(CompletePeriod());
  ASSERT_TRUE(CompletePeriod());
  // A nonzero count, so the zeroing below can be seen.
  state_.history.Store(0, 9);
  const size_t before = Log().size();
  RunOptions(
      [](COptionsDlg& options) { Edit(options, kScrollWidthField)->setText(QStringLiteral("5")); });
  // In normal mode the history is replaced without any log line.
  EXPECT_EQ(Log().size(), before);
  ASSERT_EQ(state_.history.size(), 5u);
  for (uint32_t counts : state_.history.entries()) EXPECT_EQ(counts, 0u);
  EXPECT_EQ(state_.iteration, 2u);  // kept
}

TEST_F(OptionsTest, HistoryThatCannotBeAllocatedIsAbsent) {
  Open();
  // Caps what the history may allocate, so a width of 999999 cannot be allocated.
  state_.allocation_limit = 16;
  RunOptions([](COptionsDlg& options) {
    Edit(options, kScrollWidthField)->setText(QStringLiteral("999999"));
  });
  // The width is applied even though its history could not be made.
  EXPECT_EQ(state_.scrollwidth, 999999u);
  EXPECT_FALSE(state_.history.present());
}

TEST_F(OptionsTest, CoincidenceBeforeAnyStartAndAfterARun) {
  CBlipcountDlg& window = Open();
  // Before any start, turning coincidence on only sets it, with no log line.
  RunOptions([](COptionsDlg& options) { Box(options, kCoincidenceBox)->click(); });
  EXPECT_EQ(state_.coincidence, 1);
  EXPECT_EQ(Log(), Lines{kBanner});

  Type(kRepeatField, "1");
  window.OnStart();
  ASSERT_TRUE(CompletePeriod());
  ASSERT_EQ(Log().back(), "Done counting.");
  const size_t before = Log().size();
  // After a finished run the box stays checked, and turning it off logs a stop and a cancel.
  RunOptions([](COptionsDlg& options) {
    EXPECT_TRUE(Box(options, kCoincidenceBox)->isChecked());
    Box(options, kCoincidenceBox)->click();
  });
  const Lines log = Log();
  ASSERT_GE(log.size(), before + 2);
  EXPECT_EQ(log[before], "Stopping: coincidence detection change.");
  EXPECT_EQ(log[before + 1], "Cancelled.");
  EXPECT_EQ(state_.coincidence, 0);
}

TEST_F(OptionsTest, TitleChangeRenamesAndRepaintsTheGraph) {
  CBlipcountDlg& window = Open();
  window.OnGraph();
  ASSERT_NE(window.graph_window(), nullptr);
  // Kept so the real graph window is put back before the checks and for teardown.
  RepaintTarget* graph = state_.graphdlg;
  FakeRepaint repaints;
  // Stands in for the graph window's repaint target to count requests.
  state_.graphdlg = &repaints;  // counts the requests that the window would get
  RunOptions([](COptionsDlg& options) {
    Edit(options, kGraphTitleField)->setText(QStringLiteral("Basement"));
  });
  state_.graphdlg = graph;
  // A title change asks for exactly one repaint.
  EXPECT_EQ(repaints.repaints, 1);
  EXPECT_EQ(window.graph_window()->windowTitle().toStdString(), "Basement");
  EXPECT_EQ(Log(), Lines{kBanner});
}

TEST_F(OptionsTest, StartServerWithAFailedPortStartsNothing) {
  Open();
  RunOptions(
      [](COptionsDlg& options) {
        // 70000 is over the port range, so Start Server fails at the port field.
        Edit(options, kPortField)->setText(QStringLiteral("70000"));
        Click(options, kStartServerButton);
      },
      false);
  EXPECT_EQ(desktop_.warnings, Lines{"Please enter an integer between 1 and 65535."});
  // No server runs and no log line is written.
  EXPECT_FALSE(state_.server_running);
  EXPECT_EQ(Log(), Lines{kBanner});
}

// Start Server twice on one port: the second fails at bind, and its thread is joined and its
// server released as soon as the event loop turns, not when the program ends.
TEST_F(OptionsTest, AServerThatFailsAtBindIsReleased) {
  CBlipcountDlg& window = Open();
  RunOptions(
      [](COptionsDlg& options) {
        // Both starts use one fixed local port so the second collides with the first.
        Edit(options, kPortField)->setText(QStringLiteral("18431"));
        Click(options, kStartServerButton);
        Click(options, kStartServerButton);
      },
      false);
  // Up to 500 turns of about 10 ms each, ending as soon as only one server is left; each turn runs
  // posted tasks, Qt events and a short wait.
  for (int turn = 0; turn < 500 && window.server_count() > 1; ++turn) {
    queue_.RunPending();
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
  EXPECT_EQ(window.server_count(), 1u);
  // Runs anything posted after the last turn, so the failure's log line is in place.
  queue_.RunPending();
  const Lines log = Log();
  // Both threads may bind before either listens (the listening socket takes SO_REUSEADDR), and
  // then the second fails at listen, with 4, instead of at bind.
  const bool bind_failed =
      std::find(log.begin(), log.end(), "HTTPD failed to start, err=3") != log.end();
  const bool listen_failed =
      std::find(log.begin(), log.end(), "HTTPD failed to start, err=4") != log.end();
  EXPECT_TRUE(bind_failed || listen_failed) << ::testing::PrintToString(log);
  // The first server keeps running after the second is released.
  EXPECT_TRUE(state_.server_running);
}

TEST_F(OptionsTest, AddNotesTwiceMakesOneEditor) {
  CBlipcountDlg& window = Open();
  CCommentDlg* first = nullptr;
  RunOptions(
      [&](COptionsDlg& options) {
        Click(options, kAddNotesButton);
        first = window.comment_editor();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->windowTitle().toStdString(), "Blipcount  Comment Editor");
        QTest::keyClicks(first->editor(), QStringLiteral("first line"));
        // Return adds a line break in the editor rather than pressing OK.
        QTest::keyClick(first->editor(), Qt::Key_Return);  // a new line, not OK
        EXPECT_TRUE(first->isVisible());
        QTest::keyClicks(first->editor(), QStringLiteral("second"));
        // The editor's first push button is taken as its OK button.
        first->findChild<QPushButton*>()->click();  // OK
        EXPECT_FALSE(first->isVisible());
      },
      false);
  EXPECT_TRUE(state_.notes_open);
  // The saved notes join the lines with CR LF, while the editor itself shows LF.
  EXPECT_EQ(state_.notes, "first line\r\nsecond");
  RunOptions([](COptionsDlg& options) { Click(options, kAddNotesButton); }, false);
  // A second Add Notes reuses and shows the same editor instead of making another one.
  EXPECT_EQ(window.comment_editor(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->editor()->toPlainText().toStdString(), "first line\nsecond");
}

TEST_F(OptionsTest, SaveAsTakesTheEditorsTextAfterEscape) {
  CBlipcountDlg& window = Open();
  // The path the desktop's save dialog answers with.
  desktop_.data_answer = (dir_ / "data.txt").string();
  RunOptions(
      [&](COptionsDlg& options) {
        Click(options, kAddNotesButton);
        QTest::keyClicks(window.comment_editor()->editor(), QStringLiteral("typed, never OK"));
        // Escape closes the editor without storing its text in the notes.
        QTest::keyClick(window.comment_editor(), Qt::Key_Escape);
        EXPECT_FALSE(window.comment_editor()->isVisible());
        EXPECT_EQ(state_.notes, "");
        // Save As still writes the editor's current text, under a Notes heading, and logs that it
        // added notes.
        Click(options, kSaveAsButton);
      },
      false);
  const std::string data = ReadFile("data.txt");
  EXPECT_NE(data.find("---------- Notes ----------"), std::string::npos) << data;
  EXPECT_NE(data.find("typed, never OK"), std::string::npos) << data;
  EXPECT_EQ(Log().back(), "Added notes.");
}

TEST_F(OptionsTest, SaveAsWithoutAnEditorHasNoNotes) {
  Open();
  desktop_.data_answer = (dir_ / "data.txt").string();
  RunOptions([](COptionsDlg& options) { Click(options, kSaveAsButton); }, false);
  const std::string data = ReadFile("data.txt");
  EXPECT_FALSE(data.empty());
  // With no editor ever opened, the file has no Notes section.
  EXPECT_EQ(data.find("Notes"), std::string::npos) << data;
  EXPECT_EQ(Log(), Lines{kBanner});
}

TEST_F(OptionsTest, SaveAsAndReadFileCancelledDoNothing) {
  Open();
  RunOptions(
      [](COptionsDlg& options) {
        // No answers are set for either file dialog, so both are cancelled; nothing is written and
        // nothing logged.
        Click(options, kSaveAsButton);
        Click(options, kReadFileButton);
      },
      false);
  EXPECT_EQ(Log(), Lines{kBanner});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data.txt"));
}

TEST_F(OptionsTest, ReadFileAnalysesTheChosenRecording) {
  Open();
  // Two seconds of 8-bit mono samples with 5 clicks, in a canonical header.
  std::vector<uint8_t> samples(size_t{2} * 11025, 60);
  // Each click jumps up once and then decays slowly, so only its rise counts.
  for (int i = 0; i < 5; ++i) {
    // Five clicks at samples 1000, 4000, 7000, 10000 and 13000, each falling from 250 to 61 over
    // 190 samples, just above the 60 baseline.
    for (int j = 0; j < 190; ++j) samples[1000 + i * 3000 + j] = static_cast<uint8_t>(250 - j);
  }
  // The RIFF size is 36 plus the data length: 36 + 22050 = 22086 for two seconds at 11025 samples.
  const uint32_t riff = 36 + samples.size();
  std::string file = "RIFF";
  // The size is written lowest byte first, one byte at a time.
  for (int i = 0; i < 4; ++i) file += static_cast<char>((riff >> (8 * i)) & 0xff);
  // The explicit length keeps the embedded zero bytes, which the constructor taking only a C
  // string would stop at.
  file += std::string("WAVEfmt \x10\0\0\0\x01\0\x01\0\x11\x2b\0\0\x11\x2b\0\0\x01\0\x08\0data", 32);
  // The data chunk length, also lowest byte first.
  for (int i = 0; i < 4; ++i) file += static_cast<char>((samples.size() >> (8 * i)) & 0xff);
  file.append(reinterpret_cast<const char*>(samples.data()), samples.size());
  const std::string path = (dir_ / "clicks.wav").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << file;
  }
  // The path the desktop's WAV open dialog answers with.
  desktop_.wav_answer = path;
  RunOptions([](COptionsDlg& options) { Click(options, kReadFileButton); }, false);
  // Reading the file finishes later; this waits for it before the log and fields are checked.
  ASSERT_TRUE(WaitForReadFile());
  const Lines log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "Reading WAV File \"" + path + "\"");
  // The analysis fills in one repeat of two seconds, the recording's length, and counts the five
  // clicks.
  EXPECT_EQ(Text(kRepeatField), "1");
  EXPECT_EQ(Text(kSampleTimeField), "2");
  EXPECT_EQ(Text(kCountsField), "5");
}

}  // namespace
