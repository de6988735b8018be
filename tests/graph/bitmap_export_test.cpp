// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graph/bitmap_file.h"
#include "graph/encoder.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

// The encoder works on names in the working directory, so each test runs in a fresh one.
class ExportGraphTest : public ::testing::Test {
 protected:
  ExportGraphTest() : old_dir_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
    if (const char* path = std::getenv("PATH")) old_path_ = path;
    for (int y = 0; y < 155; ++y) {
      for (int x = 0; x < 430; ++x) pixels[size_t(y) * 430 + x] = 0xff000000 | (x << 16) | (y << 8);
    }
  }
  ~ExportGraphTest() override {
    WaitForJpegEncoder(milliseconds(20000));
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::current_path(old_dir_);
  }

  // A stand-in encoder in the working directory, a shell script.
  void FakeEncoder(const std::string& script) {
    WriteText("cjpeg", "#!/bin/sh\n" + script + "\n");
    chmod("cjpeg", 0755);
  }

  PixelView Picture() const { return {pixels.data(), 430, 155, 430}; }

  TempDir dir;
  CounterState state;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{430} * 155);

 private:
  std::filesystem::path old_dir_;
  std::string old_path_;
};

// Children of this process that ended and were not reaped.
int Zombies() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat_file(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat_file, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == getpid() && state == 'Z') {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

TEST_F(ExportGraphTest, TheRealEncoderWritesAProgressiveJpegOfThePicture) {
  ASSERT_EQ(FindJpegEncoder().empty(), false) << "cjpeg is not installed";
  ExportGraph(state, Picture(), 32);
  EXPECT_EQ(ReadText("blipcount.bmp").size(), 200314u);

  // The encoder runs on its own; wait for it, bounded.
  ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadText("blipcount.jpg").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  const std::string jpeg = ReadText("blipcount.jpg");
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
  EXPECT_NE(jpeg.find("\xff\xc2"), std::string::npos) << "no progressive frame header";

  ASSERT_EQ(std::system("djpeg -pnm -outfile decoded.ppm blipcount.jpg"), 0);
  std::ifstream decoded("decoded.ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0;
  decoded >> magic >> width >> height;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(width, 430);
  EXPECT_EQ(height, 155);

  // The encoder was reaped: no zombie stays behind.
  while (Zombies() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(Zombies(), 0);
}

TEST_F(ExportGraphTest, AnEncoderInTheWorkingDirectoryComesFirstWithTheDebianArguments) {
  FakeEncoder("echo \"$@\" > arguments.txt");
  ExportGraph(state, Picture(), 24);
  ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
  // The output is a new file beside the JPEG, put in its place once the encoder succeeded.
  std::istringstream words(ReadText("arguments.txt"));
  std::string progressive, outfile, output, input, more;
  words >> progressive >> outfile >> output >> input >> more;
  EXPECT_EQ(progressive + " " + outfile + " " + input, "-progressive -outfile blipcount.bmp");
  EXPECT_EQ(output.rfind("./.blipcount-tmp-", 0), 0u) << output;
  EXPECT_EQ(more, "");
  EXPECT_EQ(FindJpegEncoder(), "./cjpeg");
}

TEST_F(ExportGraphTest, RepaintsDuringARunningEncoderStartOnlyOneMore) {
  // Each run notes its start and takes a second, far longer than five exports.
  FakeEncoder("echo run >> runs.txt; sleep 1");
  for (int i = 0; i < 5; ++i) ExportGraph(state, Picture(), 24);
  ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
  EXPECT_EQ(ReadText("runs.txt"), "run\nrun\n");
}

TEST_F(ExportGraphTest, TheEncoderRunsWhenTheBitmapCannotBeWritten) {
  FakeEncoder("echo ran > ran.txt");
  std::filesystem::create_directory("blipcount.bmp");  // no file can take its name
  ExportGraph(state, Picture(), 24);
  ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
  EXPECT_EQ(ReadText("ran.txt"), "ran\n");
}

TEST_F(ExportGraphTest, NoEncoderAnywhereIsSilent) {
  setenv("PATH", dir.File("empty").c_str(), 1);
  EXPECT_EQ(FindJpegEncoder(), "");
  ExportGraph(state, Picture(), 24);
  EXPECT_TRUE(WaitForJpegEncoder(milliseconds(0)));
  EXPECT_EQ(ReadText("blipcount.bmp").size(), 200314u);
  EXPECT_FALSE(std::filesystem::exists("blipcount.jpg"));
}

// The names in the working directory, but the fake encoder and what it noted.
std::vector<std::string> LeftoverFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".blipcount-tmp-", 0) == 0) names.push_back(name);
  }
  return names;
}

// A picture that failed to come out whole must not replace the last good one, whichever way the
// encoder failed; and nothing of the attempt stays behind.
TEST_F(ExportGraphTest, AFailedEncoderLeavesTheLastPictureByteForByte) {
  const struct {
    const char* what;
    const char* script;
  } failures[] = {
      {"exits 1 after half a picture", "printf '\\377\\330half' > \"$3\"; exit 1"},
      {"is killed part-way", "printf '\\377\\330half' > \"$3\"; kill -9 $$"},
      {"writes nothing and exits 0", ": > \"$3\"; exit 0"},
  };
  const std::string old_picture = "\xff\xd8 the last good picture \xff\xd9";
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    WriteText("blipcount.jpg", old_picture);
    FakeEncoder(failure.script);
    ExportGraph(state, Picture(), 24);
    ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
    EXPECT_EQ(ReadText("blipcount.jpg"), old_picture);
    EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());
  }
}

// Real cjpeg takes 8-, 24- and 32-bit BMPs only; the 1- and 4-bit ones of a low display depth
// are refused, and the picture from before must stay.
TEST_F(ExportGraphTest, ABitmapDepthTheRealEncoderRefusesLeavesTheLastPicture) {
  ASSERT_EQ(FindJpegEncoder().empty(), false) << "cjpeg is not installed";
  ExportGraph(state, Picture(), 24);
  ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
  const std::string good = ReadText("blipcount.jpg");
  ASSERT_EQ(good.substr(0, 2), "\xff\xd8");
  for (int depth : {1, 4}) {
    SCOPED_TRACE(depth);
    ExportGraph(state, Picture(), depth);
    ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
    const std::string now = ReadText("blipcount.jpg");
    EXPECT_TRUE(now == good) << now.size() << " bytes where there were " << good.size();
    EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());
  }
}

// The state of process `pid` from /proc ('Z' for a zombie), or 0 when there is none.
char ProcessState(const std::string& pid) {
  std::ifstream stat_file("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// An encoder that never ends is ended, with what it started, after its time limit; the update
// that waited for it then makes the picture.
TEST_F(ExportGraphTest, AnEncoderThatHangsIsEndedAndTheNextUpdateMakesThePicture) {
  const std::string old_picture = "\xff\xd8 the last good picture \xff\xd9";
  WriteText("blipcount.jpg", old_picture);
  // The first run hangs in a child of its own (which must be ended too); later ones copy the BMP.
  FakeEncoder(
      "if [ ! -e hung ]; then touch hung; printf '\\377\\330' > \"$3\"; sleep 300 & "
      "echo $! > sleep.pid; wait; fi\n"
      "cat \"$4\" > \"$3\"");
  const auto started = std::chrono::steady_clock::now();
  ExportGraph(state, Picture(), 24);
  while (ReadText("sleep.pid").empty() &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  ExportGraph(state, Picture(), 24);  // waits for the hung one
  ASSERT_TRUE(WaitForJpegEncoder(kJpegEncoderTimeLimit + std::chrono::seconds(10)));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, kJpegEncoderTimeLimit);
  EXPECT_EQ(ReadText("blipcount.jpg"), ReadText("blipcount.bmp"));
  EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());

  // The encoder's own child went with it (a zombie of whoever inherited it at most).
  std::string sleep_pid = ReadText("sleep.pid");
  while (!sleep_pid.empty() && sleep_pid.back() == '\n') sleep_pid.pop_back();
  ASSERT_FALSE(sleep_pid.empty());
  const char sleep_state = ProcessState(sleep_pid);
  EXPECT_TRUE(sleep_state == 0 || sleep_state == 'Z') << sleep_state;
  EXPECT_EQ(Zombies(), 0);
}

// The status server reads the JPEG whenever it is asked for, while the graph renews it: every
// read must be a whole picture, the new one or the one before, never an empty or cut one.
TEST_F(ExportGraphTest, ReadersDuringRepeatedUpdatesAlwaysSeeAWholePicture) {
  ASSERT_EQ(FindJpegEncoder().empty(), false) << "cjpeg is not installed";
  ExportGraph(state, Picture(), 24);
  ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));

  std::atomic<bool> updating{true};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (updating.load()) {
      const std::string jpeg = ReadText("blipcount.jpg");
      reads.fetch_add(1);
      const bool whole = jpeg.size() >= 4 && jpeg.compare(0, 2, "\xff\xd8") == 0 &&
                         jpeg.compare(jpeg.size() - 2, 2, "\xff\xd9") == 0;
      if (!whole) torn.fetch_add(1);
    }
  });
  for (int update = 0; update < 40; ++update) {
    pixels[size_t(update)] ^= 0x00ffffff;  // a new picture each time
    ExportGraph(state, Picture(), 24);
    ASSERT_TRUE(WaitForJpegEncoder(milliseconds(20000)));
  }
  updating = false;
  reader.join();
  EXPECT_GT(reads.load(), 40);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());
}

}  // namespace
