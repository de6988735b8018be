// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <string>
#include <string_view>

#include "support/child_program.h"
#include "support/temp_dir.h"

// The body of a response: what follows the blank line that ends its header.
inline std::string ResponseBody(std::string_view response) {
  const size_t end = response.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(response.substr(end + 4));
}

// `promtool check metrics` (Prometheus' own linter) on an exposition: what it reports, with its
// exit status; empty when the exposition is clean.
inline std::string PromtoolFindings(const std::string& exposition) {
  TempDir dir;
  WriteText(dir.File("metrics.txt"), exposition);
  const CommandResult result = RunCommand({"sh", "-c", "promtool check metrics < metrics.txt"},
                                          {"PATH=/usr/bin:/bin"}, dir.path());
  if (result.status == 0 && result.out.empty() && result.err.empty()) return {};
  return "status " + std::to_string(result.status) + ": " + result.out + result.err;
}

// Parses `json` with Python's json module (strictly: no NaN or Infinity) and evaluates
// `expression` over it as `d`; returns what Python printed, or its error.
inline std::string PythonJson(const std::string& json, const std::string& expression) {
  TempDir dir;
  WriteText(dir.File("status.json"), json);
  const std::string program =
      "import json,sys\n"
      "def refuse(c): raise ValueError('not JSON: ' + c)\n"
      "d = json.load(open('status.json', encoding='utf-8'), parse_constant=refuse)\n"
      "print(" +
      expression + ")\n";
  const CommandResult result =
      RunCommand({"python3", "-c", program}, {"PATH=/usr/bin:/bin"}, dir.path());
  return result.status == 0 ? result.out : "error: " + result.err;
}
