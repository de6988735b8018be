// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// `blipcount export` as a user runs it: the real program, with no display of any kind in its
// environment, its output read back by Python's csv and json modules.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/period_events.h"
#include "core/text_format.h"
#include "period_samples.h"
#include "record/recorder.h"
#include "support/child_program.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kMarch1 = 1772323200000;  // 2026-03-01T00:00:00Z
// The first line Python's reader prints for either form: the column names joined by " | ", the
// same separator the expected rows below use.
constexpr char kHeader[] =
    "start | end | seconds | counts | cpm | mrhr | usvh | threshold | coincidence | "
    "timingticksperminute | source | run";
// This name has to survive both CSV quoting and JSON string escaping and still come back from
// Python as the same text.
const std::string kAwkwardName = "clicks, \"quoted\"\nµ.wav";

// Seventeen significant digits spell any double exactly, so an expected cpm, mrhr or usvh string
// is never a rounded neighbour of the value.
std::string Plain(double value) { return StringPrintf("%.17g", value); }

// A record of five line-input periods from 2026-03-01T00:00:00Z on (counts 10 to 14), a Read
// File period with an awkward name ten seconds later (counts 15), and two periods of the last
// day: 25 hours ago (counts 16) and 23 hours ago (counts 17).
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What makes a display: none of it reaches the child.
    environment_ = ChildEnvironment(SanitizerEnvironment(LSAN_SUPPRESSIONS),
                                    {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    // The record is written in this process before any export runs.
    Recorder recorder({.path = dir_.File("blipcount.db")}, nullptr);
    // These periods start one second apart from kMarch1, with counts 10 to 14, so the counts
    // column alone tells which periods an export held.
    for (int32_t i = 0; i < 5; ++i)
      recorder.OnPeriod(OneSecondPeriod(kMarch1 + int64_t{i} * 1000, 10 + i));
    PeriodReport file = OneSecondPeriod(kMarch1 + 10000, 15, kAwkwardName);
    // The file period lasts three seconds, from 10 s to 13 s, so its rate works out to 15 × 60 / 3
    // = 300 cpm rather than 15 × 60.
    file.seconds = 3;
    file.end_ms = file.start_ms + 3000;
    recorder.OnPeriod(file);
    const int64_t now = UtcNowMs();
    // These two are placed relative to the wall clock, so -24h reaches only the 23-hour period and
    // -2d reaches both.
    recorder.OnPeriod(OneSecondPeriod(now - int64_t{25} * 3600000, 16));
    recorder.OnPeriod(OneSecondPeriod(now - int64_t{23} * 3600000, 17));
    // The child opens the record only after all eight periods are on disk; without this wait it
    // could read a partial record.
    ASSERT_TRUE(recorder.WaitUntilWritten(std::chrono::seconds(10)));
  }

  // The child runs in the temp folder, so relative paths such as blipcount.db, blipcount.conf and
  // notes.txt resolve there. out_fd lets a test pass an output descriptor of its own, such as
  // /dev/full or a pipe with no reader.
  CommandResult Export(const Lines& args, int out_fd = -1) {
    Lines argv = {BLIPCOUNT_BINARY, "export"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, environment_, dir_.path(), out_fd);
  }

  // The export read back by Python.
  Lines ReadBack(const std::string& form, const std::string& text) {
    WriteText(dir_.File("export." + form), text);
    const CommandResult read =
        RunCommand({"python3", READ_EXPORT_SCRIPT, form, dir_.File("export." + form)},
                   ChildEnvironment({}), dir_.path());
    EXPECT_EQ(read.status, 0) << read.err;
    Lines lines;
    // The file name's line break comes back escaped as \n, as the expected row shows, so each
    // period is exactly one line here; text after the last '\n' is dropped.
    for (size_t start = 0, end; (end = read.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(read.out.substr(start, end - start));
    }
    return lines;
  }

  // The counts column of an export: which periods it holds.
  Lines Counts(const std::string& form, const std::string& text) {
    Lines counts;
    const Lines lines = ReadBack(form, text);
    for (size_t i = 1; i < lines.size(); ++i) {
      size_t at = 0;
      for (int column = 0; column < 3; ++column) at = lines[i].find(" | ", at) + 3;
      counts.push_back(lines[i].substr(at, lines[i].find(" | ", at) - at));
    }
    return counts;
  }

  TempDir dir_;
  Lines environment_;
};

TEST_F(ExportTest, CsvAndJsonReadBackThroughPython) {
  // cpm is counts × 60 / seconds, mrhr is cpm / 600 and usvh is mrhr × 10. For 10 counts in 1 s
  // that gives 600, 1 and 10.
  const Lines expected = {
      kHeader,
      "2026-03-01T00:00:00.000Z | 2026-03-01T00:00:01.000Z | 1 | 10 | " + Plain(600) + " | " +
          Plain(1) + " | " + Plain(10) + " | 100 | 0 | 0 | \"\" | 1",
      "2026-03-01T00:00:01.000Z | 2026-03-01T00:00:02.000Z | 1 | 11 | " + Plain(660) + " | " +
          Plain(660 / 600.0) + " | " + Plain(660 / 600.0 * 10) + " | 100 | 0 | 0 | \"\" | 1",
      // Read File: three seconds, and a name with a comma, quotes, a line break and a µ.
      "2026-03-01T00:00:10.000Z | 2026-03-01T00:00:13.000Z | 3 | 15 | " + Plain(15 * 20.0) + " | " +
          Plain(15 * 20.0 / 600) + " | " + Plain(15 * 20.0 / 600 * 10) +
          " | 100 | 0 | 0 | \"clicks, \\\"quoted\\\"\\nµ.wav\" | 2",
  };
  for (const std::string form : {"csv", "json"}) {
    SCOPED_TRACE(form);
    const CommandResult result = Export(
        {"--from", "2026-03-01T00:00:00Z", "--to", "2026-03-01T00:00:11Z", "--format", form});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const Lines lines = ReadBack(form, result.out);
    // Seven lines are the header plus the six periods that start before the 11-second mark: five
    // line-input periods and the file period as the last row.
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ((Lines{lines[0], lines[1], lines[2], lines[6]}), expected);
  }
  // RFC 4180: a header row and CRLF line ends; the name quoted, its quotes doubled.
  const std::string csv = Export({"--to", "2026-03-01T00:00:11Z"}).out;
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
            "start,end,seconds,counts,cpm,mrhr,usvh,threshold,coincidence,timingticksperminute,"
            "source,run\r\n");
  // Inside the CSV quotes the line break stays raw; the row then ends with run 2 and CRLF.
  EXPECT_NE(csv.find(",\"clicks, \"\"quoted\"\"\nµ.wav\",2\r\n"), std::string::npos) << csv;
}

// counts lists, in export order, the counts of the periods a range must yield.
struct RangeCase {
  const char* name;
  Lines args;
  Lines counts;
};

TEST_F(ExportTest, RangesHoldThePeriodsThatStartInThem) {
  WriteText(dir_.File("blipcount.conf"), "database = elsewhere.db\n");
  // The copy lets both --database=elsewhere.db and, later, the configuration file lead to the same
  // periods.
  std::filesystem::copy_file(dir_.File("blipcount.db"), dir_.File("elsewhere.db"));
  // A range holds the periods that start at or after --from and before --to. In the zone case,
  // 01:00:04+01:00 is 00:00:04Z, so the periods that start there are counts 14 and 15; the periods
  // that relative times reach lie later than the bare-date --to.
  const RangeCase cases[] = {
      {"from is in, to is out",
       {"--from", "2026-03-01T00:00:01Z", "--to", "2026-03-01T00:00:03.000Z"},
       {"11", "12"}},
      {"a zone of its own",
       {"--from", "2026-03-01T01:00:04+01:00", "--to", "2026-03-02"},
       {"14", "15"}},
      {"open at the start", {"--to", "2026-03-01T00:00:01Z"}, {"10"}},
      {"the last day, back from now", {"--from", "-24h"}, {"17"}},
      {"the last two days", {"--from", "-2d", "--to", "now"}, {"16", "17"}},
      {"empty: it ends where it begins",
       {"--from", "2026-03-01T00:00:02Z", "--to", "2026-03-01T00:00:02Z"},
       {}},
      {"nothing recorded then", {"--from", "2025-01-01", "--to", "2025-02-01"}, {}},
      {"the --name=value form", {"--database=elsewhere.db", "--to=2026-03-01T00:00:01Z"}, {"10"}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string form : {"csv", "json"}) {
      Lines args = c.args;
      args.insert(args.end(), {"--format", form});
      const CommandResult result = Export(args);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(Counts(form, result.out), c.counts) << form;
      // An empty export still has output: JSON gives an empty array, and CSV keeps its header row.
      if (c.counts.empty()) {
        EXPECT_EQ(result.out, form == "json" ? "[]\n"
                                             : "start,end,seconds,counts,cpm,mrhr,usvh,threshold,"
                                               "coincidence,timingticksperminute,source,run\r\n");
      }
    }
  }
  // Without --database: the record that blipcount.conf names.
  std::filesystem::remove(dir_.File("blipcount.db"));
  // blipcount.db is gone, so finding counts 10 proves the export read the record that the
  // configuration file names.
  const CommandResult result = Export({"--to", "2026-03-01T00:00:01Z"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Counts("csv", result.out), Lines{"10"});
}

// err is the expected start of stderr. with_usage says whether the usage line follows the message
// directly.
struct ErrorCase {
  const char* name;
  Lines args;
  int status;
  std::string err;
  bool with_usage = false;
};

// Command-line mistakes exit with 2, and a record that cannot be read exits with 1.
TEST_F(ExportTest, BadCommandLinesAndRecordsGetAMessageAndAnExitCode) {
  WriteText(dir_.File("notes.txt"), "my own notes\n");
  const std::string usage =
      "usage: blipcount export [--from T] [--to T] [--format csv|json] [--database PATH]\n";
  const ErrorCase cases[] = {
      {"a range the wrong way round",
       {"--from", "2026-03-02", "--to", "2026-03-01"},
       2,
       "blipcount export: the range ends before it begins (--from 2026-03-02, --to "
       "2026-03-01)\n"},
      {"not a time",
       {"--from", "yesterday"},
       2,
       "blipcount export: --from \"yesterday\" is not a time (ISO 8601 such as "
       "2026-03-01T12:00:00Z, or back from now such as -24h, -7d, -30m)\n"},
      {"no value", {"--to"}, 2, "blipcount export: --to needs a value\n"},
      {"another format",
       {"--format", "xml"},
       2,
       "blipcount export: --format takes csv or json, not \"xml\"\n"},
      {"an unknown option",
       {"--since", "-1h"},
       2,
       "blipcount export: unknown option \"--since\"\n",
       true},
      {"no record there",
       {"--database", "missing.db"},
       1,
       "blipcount export: no record at \"missing.db\" (No such file or directory)\n"},
      {"a text file",
       {"--database", "notes.txt"},
       1,
       "blipcount export: \"notes.txt\" is not a SQLite database\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult result = Export(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    // find returns exactly c.err.size() only when the usage text starts right after the message,
    // which is what happens for the unknown option.
    EXPECT_EQ(result.err.find(usage) == c.err.size(), c.with_usage) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A failed export creates no file at a missing path and leaves a non-database file's bytes
  // unchanged.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.db")));
  EXPECT_EQ(ReadText(dir_.File("notes.txt")), "my own notes\n");
}

// An output that takes nothing: a full disk, and a reader that has gone (with SIGPIPE ignored,
// as a shell script or a service may leave it, the write fails with EPIPE).
TEST_F(ExportTest, AnUnwritableOutputFailsTheExport) {
  // /dev/full opens, but every write to it fails with ENOSPC.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // With no options, the whole record is exported, so the child has output to write.
  CommandResult result = Export({}, full);
  close(full);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "blipcount export: cannot write the output (No space left on device)\n");

  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // The reading end is closed before the child starts, so its first write finds no reader.
  close(fds[0]);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored through fork and exec, so the child's write returns EPIPE
  // instead of killing it. The previous action is put back afterwards so later tests run with it.
  sigaction(SIGPIPE, &ignore, &previous);
  result = Export({}, fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  close(fds[1]);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "blipcount export: cannot write the output (Broken pipe)\n");
}

}  // namespace
