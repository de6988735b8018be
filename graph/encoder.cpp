// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "graph/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "files/atomic_file.h"

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An encoder at work: its process and the new file it writes, which takes the JPEG's place only
// when the encoder succeeded.
struct Encoding {
  pid_t pid = -1;
  AtomicFile output;
};

// Starts the encoder in its own session, with default signal handling, nothing inherited but
// /dev/null as its standard streams, writing a new file beside `jpg_name`; no pid when there is
// no encoder, the JPEG cannot be written or the encoder cannot be started.
Encoding SpawnEncoder(const std::string& bmp_name, const std::string& jpg_name) {
  Encoding encoding;
  const std::string program = FindJpegEncoder();
  if (program.empty()) return encoding;
  // The picture is cheap to make again: no flush to the disk before the rename.
  encoding.output = AtomicFile::Create(jpg_name, AtomicFile::Durability::kFast);
  if (!encoding.output.is_open()) return encoding;
  // What cannot be replaced (a FIFO, a file with other hard links) the encoder writes in place.
  std::string jpg = encoding.output.temp_path().empty() ? jpg_name : encoding.output.temp_path();

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Sockets and files of the program that lack close-on-exec stay with the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Its own session, and so its own process group: a hung encoder is ended with its children.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Debian's cjpeg takes its output file as -outfile NAME, before the input file.
  std::string argv0 = "cjpeg", progressive = "-progressive", outfile = "-outfile";
  std::string bmp = bmp_name;
  char* argv[] = {argv0.data(), progressive.data(), outfile.data(),
                  jpg.data(),   bmp.data(),         nullptr};
  if (posix_spawn(&encoding.pid, program.c_str(), &actions, &attributes, argv, environ) != 0) {
    encoding.pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return encoding;
}

// One encoder at a time, and at most one request waiting for it. Never destroyed: a waiter
// thread may still be running while the program exits.
struct Launcher {
  std::mutex mutex;
  std::condition_variable idle;
  bool running = false;
  bool pending = false;
  std::string pending_bmp;
  std::string pending_jpg;
};

Launcher& TheLauncher() {
  static Launcher* launcher = new Launcher;
  return *launcher;
}

// Waits for the process to end, up to `limit`; ends its process group when it has not by then.
// Returns its wait status; nothing when that could not be had (then it did not succeed).
std::optional<int> ReapWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool reaped = false;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    reaped = ended == pid;
    if (reaped || (ended < 0 && errno != EINTR)) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(-pid, SIGKILL);
      pid_t killed = 0;
      while ((killed = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      reaped = killed == pid;
      break;
    }
    if (pidfd >= 0) {
      // Readable once the process has ended.
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, static_cast<int>(left.count()));
    } else {
      // A kernel without process descriptors: look again shortly.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  if (!reaped) return std::nullopt;
  return status;
}

// Puts the new picture in place when the encoder succeeded and wrote something; else the new
// file goes and the JPEG keeps the last picture that came out whole.
void Finish(Encoding& encoding, std::optional<int> status) {
  if (encoding.output.temp_path().empty()) return;  // written in place: nothing to do
  struct stat made {};
  const bool succeeded = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                         stat(encoding.output.temp_path().c_str(), &made) == 0 && made.st_size > 0;
  if (succeeded) encoding.output.Commit();
  encoding.output = AtomicFile();  // removes the new file when it was not committed
}

// Reaps the encoder, then starts the waiting request, if any, and reaps that one too.
void WaitForEncoders(Encoding encoding) {
  Launcher& launcher = TheLauncher();
  for (;;) {
    Finish(encoding, ReapWithin(encoding.pid, kJpegEncoderTimeLimit));
    std::lock_guard lock(launcher.mutex);
    encoding = Encoding();
    if (launcher.pending) {
      launcher.pending = false;
      encoding = SpawnEncoder(launcher.pending_bmp, launcher.pending_jpg);
    }
    if (encoding.pid < 0) {
      launcher.running = false;
      launcher.idle.notify_all();
      return;
    }
  }
}

}  // namespace

std::string FindJpegEncoder() {
  if (IsExecutableFile("./cjpeg")) return "./cjpeg";
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // the working directory, already looked at
    std::string candidate = std::string(folder) + "/cjpeg";
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

void StartJpegEncoder(const std::string& bmp_name, const std::string& jpg_name) {
  Launcher& launcher = TheLauncher();
  std::unique_lock lock(launcher.mutex);
  if (launcher.running) {
    launcher.pending = true;
    launcher.pending_bmp = bmp_name;
    launcher.pending_jpg = jpg_name;
    return;
  }
  Encoding encoding = SpawnEncoder(bmp_name, jpg_name);
  if (encoding.pid < 0) return;  // no encoder: silent
  launcher.running = true;
  lock.unlock();
  try {
    std::thread(WaitForEncoders, std::move(encoding)).detach();
  } catch (const std::system_error&) {
    // No thread to spare: reap it here rather than leave a zombie.
    WaitForEncoders(std::move(encoding));
  }
}

bool WaitForJpegEncoder(std::chrono::milliseconds timeout) {
  Launcher& launcher = TheLauncher();
  std::unique_lock lock(launcher.mutex);
  return launcher.idle.wait_for(lock, timeout,
                                [&] { return !launcher.running && !launcher.pending; });
}
