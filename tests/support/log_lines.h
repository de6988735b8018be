// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The log lines that a thread of the program (the record's writer, the MQTT client) hands to its
// log function, kept for a test to read.
class LogLines {
 public:
  std::function<void(std::string)> Function() {
    return [this](std::string line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    };
  }
  std::vector<std::string> Take() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t CountContaining(const std::string& part) const {
    const std::vector<std::string> all = Take();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
  // Waits up to ten seconds until `count` lines have come.
  bool WaitFor(size_t count) const {
    for (int i = 0; i < 1000; ++i) {
      if (Take().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
