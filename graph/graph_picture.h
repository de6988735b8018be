// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <QFont>
#include <QImage>

#include "core/controls.h"
#include "core/counter_state.h"

// The activity graph without a window, for the station: each repaint request is a drawing pass
// at the window's opening size into a picture in memory, and the BMP and JPEG files are written
// from it as the window writes them (while the status server runs, or with `savegraph`).
// Needs a QGuiApplication (any platform, offscreen too) for its font. Owner thread; `state`
// must outlive it.
class GraphPictureWriter : public RepaintTarget {
 public:
  explicit GraphPictureWriter(CounterState& state);

  void Repaint() override;

  // The last picture drawn (null before the first pass that drew).
  const QImage& picture() const { return picture_; }

 private:
  CounterState& state_;
  QFont font_;
  QImage picture_;
};
