# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# MQTT publishing as the owner thread sees it: a period handed over while the broker never reads,
# and the publisher's end.
add_executable(publish_bench ${CMAKE_CURRENT_LIST_DIR}/publish_bench.cpp)
target_link_libraries(publish_bench PRIVATE blipcount_publish benchmark::benchmark)
