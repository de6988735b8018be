// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// Read File from the Options dialog while the event loop runs: the window keeps going while the
// worker reads, a read that takes longer than half a second shows its progress, and Cancel
// leaves everything as it was.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "input/wav_input.h"
#include "tools/click_gen.h"
#include "ui/options_dialog.h"
#include "ui/read_file_progress.h"
#include "ui_test_support.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Fixture that reads a five-second WAV file through the Options dialog; a mutex and condition
// variable let a test park the worker thread and free it again.
class ReadFileTest : public UiTest {
 protected:
  ReadFileTest() {
    // The file has 5 × 11025 = 55125 frames with 40 evenly spaced clicks, and the desktop's WAV
    // answer is set to this path.
    path_ = (dir_ / "long.wav").string();
    EXPECT_TRUE(WriteBytes(
        path_,
        CanonicalWav(RenderClicks(size_t{5} * 11025, EvenClickPositions(size_t{5} * 11025, 40)))));
    desktop_.wav_answer = path_;
  }
  ~ReadFileTest() override {
    // Release comes before Cancel and the wait, because a worker parked in the chunk observer
    // could otherwise never end and WaitForReadFile would wait on it.
    Release();
    if (window_ != nullptr) {
      window_->wav_read().Cancel();
      WaitForReadFile();
    }
  }

  // Holds the worker after its first chunk until Release.
  void HoldTheWorker() {
    window().wav_read().SetCountSettings(4096);
    // This runs on the worker thread after each chunk: it marks the worker as held and blocks
    // until released_. Once released_ is true, later chunks pass straight through.
    window().wav_read().SetChunkObserver([this](uint64_t) {
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.wait(lock, [this] { return released_; });
    });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Runs the event loop and the owner's queue until `done` holds or the time is up.
  template <typename Done>
  bool Spin(Done done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The condition is polled between passes of the Qt event loop and the owner's queue, with a 2
    // ms sleep in each pass. The result is done() checked once more, so a condition met in the
    // last pass still counts.
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) {
      QApplication::processEvents();
      queue_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  void ClickReadFile() {
    // This replaces the modal run: it shows the dialog, clicks Read File, runs act_ while the
    // dialog is still open, then closes it with Escape.
    desktop_.on_modal = [this](QDialog& dialog) {
      auto& options = dynamic_cast<COptionsDlg&>(dialog);
      options.show();
      QTest::mouseClick(options.controls().Get<QPushButton>(kReadFileButton), Qt::LeftButton);
      act_(options);
      QTest::keyClick(&options, Qt::Key_Escape);
      return options.result();
    };
    window().OnOptions();
  }

  std::string path_;
  std::function<void(COptionsDlg&)> act_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST_F(ReadFileTest, SlowReadShowsItsProgressAndCancelLeavesTheStateAsItWas) {
  // Each pass resets released_, since the previous pass left it true.
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "Cancel button");
    {
      std::lock_guard lock(mutex_);
      released_ = false;
    }
    Open();
    HoldTheWorker();
    // These are values that differ from the defaults, so that the checks after the cancel can show
    // they were left untouched.
    Type(kRepeatField, "7");
    state_.history = CountHistory::Allocate(3);
    state_.history.Store(0, 12);
    state_.iteration = 1;
    state_.sample_buffer = ZeroedBlock::Allocate(4);
    act_ = [this, by_escape](COptionsDlg&) {
      ASSERT_TRUE(Spin([this] {
        return window().read_progress() != nullptr && window().read_progress()->isVisible();
      }));
      ReadFileProgress* progress = window().read_progress();
      {
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(held_);
      }
      // The worker is parked after its first chunk, so the bar has barely moved.
      EXPECT_LT(progress->bar()->value(), 10);
      EXPECT_TRUE(window().isEnabled());
      if (by_escape) {
        QTest::keyClick(progress, Qt::Key_Escape);
      } else {
        QTest::mouseClick(progress->cancel_button(), Qt::LeftButton);
      }
      // The worker is freed only after the cancel request, so it resumes with the cancel already
      // made.
      Release();
      ASSERT_TRUE(WaitForReadFile());
      EXPECT_TRUE(Spin([this] { return window().read_progress() == nullptr; }));
    };
    ClickReadFile();

    // After the cancel, the log has no period line, only the cancelled message.
    EXPECT_EQ(Log(), (Lines{kBanner, "Reading WAV File \"" + path_ + "\"", kWavCancelled}));
    EXPECT_EQ(Text(kRepeatField), "7");
    EXPECT_EQ(Text(kSampleTimeField), "1");
    EXPECT_EQ(Text(kCountsField), "");
    EXPECT_EQ(state_.sampletime, 1u);
    ASSERT_EQ(state_.history.size(), 3u);
    EXPECT_EQ(state_.history.entries()[0], 12u);
    EXPECT_EQ(state_.iteration, 1u);
    EXPECT_EQ(state_.sample_buffer.size(), 4u);
    Close();
  }
}

TEST_F(ReadFileTest, QuickReadShowsNoProgressAndGivesTheResult) {
  Open();
  bool progress_shown = false;
  act_ = [&](COptionsDlg&) {
    ASSERT_TRUE(Spin([&] {
      if (window().read_progress() != nullptr && window().read_progress()->isVisible()) {
        progress_shown = true;
      }
      // The loop waits for the worker to stop and notes whether the progress window ever became
      // visible on the way.
      return !window().wav_read().running();
    }));
  };
  ClickReadFile();
  EXPECT_FALSE(progress_shown);
  EXPECT_EQ(window().read_progress(), nullptr);
  const Lines log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "Reading WAV File \"" + path_ + "\"");
  // 40 clicks, and three jumps in the data chunk's length at the start of the period.
  EXPECT_EQ(log[2].rfind("#1   Counts=43 ", 0), 0u) << log[2];
  // Sample time 5 and repeat 1 come from reading the five-second file as a single period.
  EXPECT_EQ(Text(kSampleTimeField), "5");
  EXPECT_EQ(Text(kRepeatField), "1");
}

}  // namespace
