// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/limits.h"
#include "ui/desktop.h"

// The controls come from the options template; each field and box is wrapped once here, by
// identifier, and the five buttons are tied to their commands, so everything after construction
// reaches a control only through Field and Box.
COptionsDlg::COptionsDlg(OptionsCommands& owner)
    : QDialog(owner.options_parent(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowCloseButtonHint),
      owner_(owner),
      built_(BuildDialog(*this, OptionsTemplate())),
      messages_(owner.desktop(), this) {
  // Modal to the main window only: the comment editor, a window of its own, stays usable.
  setWindowModality(Qt::WindowModal);
  for (int id : {kPortField, kTicksField, kGraphTitleField, kScrollWidthField}) {
    fields_[id] = std::make_unique<LineEditControl>(built_.Get<QLineEdit>(id));
  }
  for (int id : {kInsertCommasBox, kConnectPointsBox, kVerticalBarsBox, kTextGraphBox,
                 kAutostartBox, kWriteJpgBox, kFillBox, kCoincidenceBox, kLogConfidenceBox}) {
    boxes_[id] = std::make_unique<CheckBoxControl>(built_.Get<QCheckBox>(id));
  }
  // Connects a button's clicked signal to a member command; the connection has the dialog as its
  // context, so it ends when the dialog does.
  const auto on_click = [this](int id, void (COptionsDlg::*command)()) {
    connect(built_.Get<QPushButton>(id), &QPushButton::clicked, this, command);
  };
  on_click(kDoneButton, &COptionsDlg::OnOK);
  on_click(kSaveAsButton, &COptionsDlg::OnSaveAs);
  on_click(kStartServerButton, &COptionsDlg::OnStartServer);
  on_click(kAddNotesButton, &COptionsDlg::OnAddNotes);
  on_click(kReadFileButton, &COptionsDlg::OnReadFile);
}

// at() throws std::out_of_range for an identifier that the constructor did not wrap.
LineEditControl& COptionsDlg::Field(int id) { return *fields_.at(id); }
CheckBoxControl& COptionsDlg::Box(int id) { return *boxes_.at(id); }

void COptionsDlg::OnInitDialog() { DoDataExchange(DataExchange::Direction::kLoad); }

// Every control is exchanged in member order; only a saving exchange updates failed_, so loading
// leaves the last save's failure as it was.
bool COptionsDlg::DoDataExchange(DataExchange::Direction direction) {
  DataExchange dx(direction, messages_);
  dx.Check(Box(kInsertCommasBox), insert_commas);
  dx.Unsigned(kPortField, Field(kPortField), port, kWebPortRange);
  dx.Unsigned(kTicksField, Field(kTicksField), ticks_per_minute, kTicksPerMinuteRange);
  dx.Check(Box(kConnectPointsBox), connect_points);
  dx.Check(Box(kVerticalBarsBox), vertical_bars);
  dx.Check(Box(kTextGraphBox), text_graph);
  dx.Check(Box(kAutostartBox), autostart);
  dx.Text(Field(kGraphTitleField), graph_title);
  dx.Unsigned(kScrollWidthField, Field(kScrollWidthField), scroll_width, kScrollWidthRange);
  dx.Check(Box(kWriteJpgBox), write_jpg);
  dx.Check(Box(kFillBox), fill);
  dx.Check(Box(kCoincidenceBox), coincidence);
  dx.Check(Box(kLogConfidenceBox), log_confidence);
  if (direction == DataExchange::Direction::kSave) failed_ = dx.failed_id();
  return dx.ok();
}

// Done closes the dialog only when every value passed its check; otherwise it stays open with the
// values as typed.
void COptionsDlg::OnOK() {
  if (DoDataExchange(DataExchange::Direction::kSave)) accept();
}

void COptionsDlg::OnSaveAs() {
  // The two check boxes count as they are shown; a failed number does not stop the export.
  DoDataExchange(DataExchange::Direction::kSave);
  const std::optional<std::string> path = owner_.desktop().ChooseDataFile(this);
  // A cancelled chooser writes nothing.
  if (!path) return;
  // Any nonzero check state, including 2, counts as on.
  owner_.WriteDataFile(*path, insert_commas != 0, text_graph != 0);
}

void COptionsDlg::OnStartServer() {
  DoDataExchange(DataExchange::Direction::kSave);
  // A port that failed its check starts nothing; a failure further on does not concern the port.
  if (failed_ == kPortField) return;
  owner_.StartServer(port);
}

void COptionsDlg::OnAddNotes() { owner_.AddNotes(); }

void COptionsDlg::OnReadFile() {
  // A cancelled chooser reads nothing; the dialog passes itself, so any progress dialog shows over
  // it and not over the main window.
  const std::optional<std::string> path = owner_.desktop().ChooseWavFile(this);
  if (!path) return;
  owner_.ReadWavFile(*path, this);
}
