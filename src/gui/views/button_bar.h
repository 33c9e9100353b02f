// The white bar at the bottom of the window: the picture buttons REF, START and STOP, the bulk
// progress bar, the maker's logo and the hidden version label. A picture button shows its
// pressed picture from mouse down to mouse up and reports the press; which of them show
// follows the state of the run.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

#include "run/run_state.h"

class QLabel;
class QProgressBar;

namespace zerin {

class TPictureButton;

class ButtonBar final : public QFrame {
  Q_OBJECT

 public:
  struct Pictures {
    QPixmap startUp, startDown;
    QPixmap stopUp, stopDown;
    QPixmap refUp, refDown;
  };

  explicit ButtonBar(QWidget* parent = nullptr);

  void SetPictures(const Pictures& pictures);
  // Idle: REF and START. Running: STOP. Finishing (stopped, the cycle or pass in progress
  // still completes): none of them.
  void ShowRunState(RunState state);
  // START is refused while a capture is still finishing or an update or export runs.
  void EnableStart(bool enabled);
  // The bulk capture's progress bar: the share 0..100 of its test length that has passed, or
  // -1 for a capture without a test length (the bar then only shows that it is busy).
  void ShowBulkProgress(bool visible, int position);
  void ShowVersion(const QString& version);

 signals:
  void startPressed();
  void stopPressed();
  void refPressed();

 private:
  // The button shows `down` while the left mouse button is held on it, `up` otherwise;
  // `pressed` follows the down picture.
  void Bind(TPictureButton* button, const QPixmap* up, const QPixmap* down,
            void (ButtonBar::*pressed)());

  Pictures pictures_;
  TPictureButton* imREF;
  TPictureButton* imSTART;
  TPictureButton* imSTOP;
  QProgressBar* pbarBulk;
  QLabel* imgVantrel;
  QLabel* lbVersion;
};

}  // namespace zerin
