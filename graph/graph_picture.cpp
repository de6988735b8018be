// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "graph/graph_picture.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "graph/graph_dialog.h"

namespace {

// Gives the primary screen's colour depth, or 24 when there is no screen (as on an offscreen
// platform) or it reports a depth of zero or less.
int ScreenDepth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int depth = screen != nullptr ? screen->depth() : 0;
  return depth > 0 ? depth : 24;
}

}  // namespace

GraphPictureWriter::GraphPictureWriter(CounterState& state)
    : state_(state), font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {}

void GraphPictureWriter::Repaint() {
  // The files are exported only when the drawing pass returns true, so a pass that drew nothing
  // never rewrites them.
  if (DrawGraphPass(state_, kGraphInitialWidth, kGraphInitialHeight, font_, picture_)) {
    ExportGraphWhenAsked(state_, picture_, ScreenDepth());
  }
}
