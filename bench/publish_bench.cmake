# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# MQTT publishing as the owner thread sees it: a period handed over while the broker never reads,
# and the publisher's end.
add_executable(publish_bench ${CMAKE_CURRENT_LIST_DIR}/publish_bench.cpp)
# The brokers of the MQTT tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
target_include_directories(publish_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests
  ${PROJECT_SOURCE_DIR}/tests/publish)
target_link_libraries(publish_bench PRIVATE blipcount_publish PkgConfig::MOSQUITTO
  benchmark::benchmark)
