// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/request_answer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "server/output_checks.h"
#include "server/status_json.h"
#include "server/status_metrics.h"

namespace {

// Fixed time stamp given to AnswerRequest, so the page and the JSON time can be compared exactly.
constexpr const char kNow[] = "Fri Dec 11 10:00:00 2026\n";

// The picture name given to ClassifyRequest wins over /metrics. /metrics and /status.json are
// recognised only as the exact path after an upper-case "GET " at the very start, followed by a
// query, a space, a line end or a zero byte. A zero byte ends the request, so "\0GET" has nothing
// left to classify.
TEST(ClassifyRequest, ByTheRequestLineAndWhatTheRequestMentions) {
  using K = RequestKind;
  struct Case {
    std::string request;
    RequestKind kind;
  };
  const Case cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", K::kMetrics},
      {"GET /metrics?name[]=up HTTP/1.1\r\n\r\n", K::kMetrics},
      {"GET /metrics\r\n", K::kMetrics},
      {"GET /status.json HTTP/1.0\r\n\r\n", K::kStatusJson},
      {"GET /status.json?x=1 HTTP/1.0\r\n\r\n", K::kStatusJson},
      // Everything else answers as it always did.
      {"GET /metricsx HTTP/1.1\r\n\r\n", K::kPage},
      {"GET /metrics/ HTTP/1.1\r\n\r\n", K::kPage},
      {"GET /a/metrics HTTP/1.1\r\n\r\n", K::kPage},
      {"GET /status.jsonp HTTP/1.1\r\n\r\n", K::kPage},
      {"get /metrics http/1.0\r\n\r\n", K::kPage},
      {" GET /metrics HTTP/1.0\r\n\r\n", K::kPage},
      {"POST /metrics HTTP/1.0\r\n\r\n", K::kNothing},
      {"GET /metrics?from=blipcount.jpg HTTP/1.0\r\n\r\n", K::kPicture},
      {"GET / HTTP/1.0\r\n\r\n", K::kPage},
      {"HEAD / HTTP/1.0\r\n\r\n", K::kNothing},
      // The request is a text that ends at its first zero byte.
      {std::string("\0GET / HTTP/1.0\r\n\r\n", 19), K::kNothing},
      {std::string("\0GET /blipcount.jpg HTTP/1.0\r\n\r\n", 32), K::kNothing},
      {std::string("GET / HTTP/1.0\r\n\0\r\n", 19), K::kPage},
      {std::string("GET /metrics\0 HTTP/1.0", 22), K::kMetrics},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyRequest(c.request, "blipcount.jpg"), c.kind) << c.request;
  }
}

// The state's values are chosen so that each metric and each JSON field has a known value to
// check.
class AnswerTest : public ::testing::Test {
 protected:
  AnswerTest() {
    state_.history = CountHistory::Allocate(10);
    // Stores 5, 7 and 12 in slots 0 to 2; with iteration 3, these are the periods that have been
    // filled.
    for (uint32_t i = 0; i < 3; ++i) state_.history.Store(i, std::vector<uint32_t>{5, 7, 12}[i]);
    state_.iteration = 3;
    state_.repeat = 10;
    state_.sampletime = 1;
    state_.current_cpm = 720.4;
    state_.dose.latest.cpm = 720.4;
    state_.dose.latest.mrhr = 1.2006666666666668;
    state_.dose.latest.usvh = 12.006666666666668;
    state_.dose.latest.average_cpm = 480.0;
    state_.dose.latest.average_usvh = 8.0;
    state_.dose.since_zero_usv = 0.25;
    state_.dose.since_start_usv = 0.5;
    // Leaves the alarm set, as blipcount_dose_rate_alarm 1 and d['alarm'] True show below.
    state_.dose.alarm.Update(12.0, false, 10.0, 1);
    state_.pulses_total = 1234;
    state_.periods_total = 3;
    state_.run_going = true;
    // Milliseconds; the outputs show it as seconds with three decimals, 1765447200.123.
    state_.program_start_ms = 1765447200123;
  }

  // A 1024-byte buffer and the fixture's scratch are handed to AnswerRequest, and the answer is
  // copied into a std::string.
  std::string Answer(std::string_view request) {
    std::vector<char> buffer(1024);
    return std::string(AnswerRequest(request, state_, buffer, scratch_, kNow));
  }

  CounterState state_;
  AnswerScratch scratch_;
};

TEST_F(AnswerTest, MetricsInTheExpositionFormat) {
  const std::string response = Answer("GET /metrics HTTP/1.1\r\n\r\n");
  ASSERT_EQ(response.rfind(kMetricsHeader, 0), 0u);
  const std::string body = ResponseBody(response);
  // Each part holds lines of one family, written as adjacent literals.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const char* const expected[] = {
      "# HELP blipcount_pulses_total Pulses counted since the program started.\n"
      "# TYPE blipcount_pulses_total counter\n"
      "blipcount_pulses_total 1234\n",
      "# TYPE blipcount_periods_total counter\nblipcount_periods_total 3\n",
      "# TYPE blipcount_counts_per_minute gauge\nblipcount_counts_per_minute 720.4\n",
      "\nblipcount_dose_rate_microsieverts_per_hour 12.006666666666668\n",
      "\nblipcount_exposure_rate_milliroentgens_per_hour 1.2006666666666668\n",
      "\nblipcount_period_seconds 1\n",
      "\nblipcount_average_counts_per_minute 480\n",
      "\nblipcount_running 1\n",
      "\nblipcount_dose_rate_alarm 1\n",
      "# TYPE blipcount_dose_microsieverts_total counter\nblipcount_dose_microsieverts_total 0.5\n",
      "\nblipcount_dose_since_zero_microsieverts 0.25\n",
      "# TYPE blipcount_start_time_seconds gauge\nblipcount_start_time_seconds 1765447200.123\n",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  for (const char* part : expected) EXPECT_NE(body.find(part), std::string::npos) << part;
  // Empty findings mean promtool passed the body with no report.
  EXPECT_EQ(PromtoolFindings(body), "");
}

TEST_F(AnswerTest, MetricsOfValuesThatAreNotNumbers) {
  state_.current_cpm = std::numeric_limits<double>::quiet_NaN();
  state_.dose.latest.usvh = std::numeric_limits<double>::infinity();
  state_.run_going = false;
  const std::string body = ResponseBody(Answer("GET /metrics HTTP/1.1\r\n\r\n"));
  // NaN and positive infinity take the exposition format's spellings, NaN and +Inf.
  EXPECT_NE(body.find("\nblipcount_counts_per_minute NaN\n"), std::string::npos);
  EXPECT_NE(body.find("\nblipcount_dose_rate_microsieverts_per_hour +Inf\n"), std::string::npos);
  // run_going false gives 0.
  EXPECT_NE(body.find("\nblipcount_running 0\n"), std::string::npos);
  EXPECT_EQ(PromtoolFindings(body), "");
}

TEST_F(AnswerTest, StatusJsonParsesBackWithThePagesNumbers) {
  const std::string response = Answer("GET /status.json HTTP/1.1\r\n\r\n");
  ASSERT_EQ(response.rfind(kJsonHeader, 0), 0u);
  const std::string body = ResponseBody(response);
  // print joins the values with spaces; True and False show that running and forever are JSON
  // booleans.
  EXPECT_EQ(PythonJson(body,
                       "d['time'], d['running'], d['forever'], d['iteration'], d['repeat'], "
                       "d['sample_time'], d['cpm'], d['average_cpm'], d['history']"),
            "Fri Dec 11 10:00:00 2026 True False 3 10 1 720.4 480 [5, 7, 12]\n");
  // len(d) 21 pins the JSON object to exactly 21 keys.
  EXPECT_EQ(PythonJson(body,
                       "d['usvh'], d['mrhr'], d['saturated'], d['reported_average_cpm'], "
                       "d['average_usvh'], d['alarm'], d['dose_since_zero_usv'], "
                       "d['dose_since_start_usv'], d['pulses_total'], d['periods_total'], "
                       "d['start_time'], d['banner'] == '" +
                           std::string(kBanner) + "', len(d)"),
            "12.006666666666668 1.2006666666666668 False 480 8 True 0.25 0.5 1234 3 "
            "1765447200.123 True 21\n");
}

TEST_F(AnswerTest, StatusJsonOfAwkwardValues) {
  // The quote and the backslash must be escaped for the JSON to parse, and JSON requires control
  // characters such as the tab and bell to be escaped too; Python's repr then shows them decoded.
  state_.banner = "quote \" backslash \\ tab \t bell \a end";
  state_.current_cpm = std::numeric_limits<double>::quiet_NaN();
  state_.dose.latest.usvh = -std::numeric_limits<double>::infinity();
  // FOREVER_REPEAT gives d['forever'] True.
  state_.repeat = FOREVER_REPEAT;
  // The page's average in its 32-bit arithmetic: shown as a signed number, as the page does.
  state_.history.Store(0, 0x7FFFFFFF);
  state_.history.Store(1, 0x7FFFFFFF);
  state_.history.Store(2, 0x7FFFFFFF);
  const std::string body = ResponseBody(Answer("GET /status.json HTTP/1.1\r\n\r\n"));
  const std::string page = Answer("GET / HTTP/1.1\r\n\r\n");
  const size_t ave = page.find("Ave=");
  ASSERT_NE(ave, std::string::npos);
  // The text between "Ave=" and the next space is the page's average.
  const std::string page_average = page.substr(ave + 4, page.find(' ', ave) - ave - 4);
  EXPECT_EQ(PythonJson(body,
                       "repr(d['banner']), d['cpm'], d['usvh'], d['forever'], d['average_cpm'], "
                       "d['history']"),
            "'quote \" backslash \\\\ tab \\t bell \\x07 end' None None True " + page_average +
                " [2147483647, 2147483647, 2147483647]\n");
}

TEST_F(AnswerTest, EveryOtherRequestAnswersAsBefore) {
  StatusSnapshot snapshot;
  TakeStatusSnapshot(state_, snapshot);
  snapshot.time_stamp = kNow;
  std::string page;
  BuildStatusPage(page, snapshot);
  // Any other GET gets the same page that BuildStatusPage makes from a snapshot of the state.
  EXPECT_EQ(Answer("GET /anything HTTP/1.0\r\n\r\n"), page);
  // A POST that doesn't name the picture, and a request that starts with a zero byte, get an empty
  // answer.
  EXPECT_EQ(Answer("POST / HTTP/1.0\r\n\r\n"), "");
  EXPECT_EQ(Answer(std::string("\0GET / HTTP/1.0\r\n\r\n", 19)), "");
}

}  // namespace
