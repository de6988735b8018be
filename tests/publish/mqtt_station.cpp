// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// A station that only publishes: a period every 100 ms to the broker named on the command line,
// each log line on standard output. The last-will test kills it.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "publish/publisher.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: mqtt_station HOST PORT USER PASSWORD TOPIC\n");
    return 2;
  }
  PublisherOptions options;
  options.host = argv[1];
  options.port = static_cast<uint16_t>(std::stoi(argv[2]));
  options.user = argv[3];
  options.password = argv[4];
  options.topics = MakeMqttTopics(argv[5], "teststation");
  options.retry_min = std::chrono::milliseconds(50);
  Publisher publisher(options, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  for (int32_t counts = 0; counts < 600; ++counts) {
    PeriodReport period;
    period.seconds = 1;
    period.counts = counts;
    publisher.OnPeriod(period);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
