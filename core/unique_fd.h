// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <unistd.h>

#include <utility>

// Owns one file descriptor (a file, a folder, a socket or a pipe end) and closes it once. Where a
// close can lose data (a file written), Close() reports it; elsewhere the destructor closes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  void Reset() {
    // A close that fails still releases the descriptor on Linux; nothing of ours is lost.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Closes now and tells whether the close succeeded: a file written may report a write error
  // only here. True when nothing was open.
  bool Close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};
