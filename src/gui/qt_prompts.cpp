#include "gui/qt_prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStringList>

namespace zerin {

namespace {

struct KindLook {
  QMessageBox::Icon icon;
  const char* title;
};

KindLook lookOf(MsgKind kind) {
  switch (kind) {
    case MsgKind::Warning:
      return {QMessageBox::Warning, "Warning"};
    case MsgKind::Error:
      return {QMessageBox::Critical, "Error"};
    case MsgKind::Information:
      return {QMessageBox::Information, "Information"};
    case MsgKind::Confirmation:
      return {QMessageBox::Question, "Confirm"};
  }
  return {QMessageBox::NoIcon, ""};
}

QMessageBox::StandardButtons buttonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return QMessageBox::Ok;
    case MsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::OkAbort:
      return QMessageBox::Ok | QMessageBox::Abort;
  }
  return QMessageBox::Ok;
}

MsgResult resultOf(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return MsgResult::Ok;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    case QMessageBox::Abort:
      return MsgResult::Abort;
  }
  return MsgResult::Dismissed;
}

// A message box that knows whether it was closed without a button: Escape and the window's
// close button would otherwise count as a press of its No, Cancel or Abort button.
class AnswerBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool dismissed = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) dismissed = true;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    dismissed = true;
    QMessageBox::closeEvent(event);
  }
};

void prepare(QFileDialog& box, const FileDialog& dialog) {
  box.setWindowTitle(QString::fromStdString(dialog.title));
  const QStringList filters = QtFileFilter(dialog.filter).split(QStringLiteral(";;"));
  box.setNameFilters(filters);
  if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size())
    box.selectNameFilter(filters[dialog.filterIndex - 1]);
  box.setDefaultSuffix(QString::fromStdString(dialog.defaultExtension).toLower());
  if (!dialog.initialPath.empty()) box.selectFile(QString::fromStdString(dialog.initialPath));
}

std::string chosen(QFileDialog& box) {
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return box.selectedFiles().first().toStdString();
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const int paren = description.indexOf(QLatin1Char('('));
    if (paren >= 0) description.truncate(paren);
    filters << description.trimmed() + QStringLiteral(" (") + parts[i + 1].trimmed() +
                   QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

MsgResult QtPrompts::message(MsgKind kind, MsgButtons buttons, const std::string& text) {
  const KindLook look = lookOf(kind);
  AnswerBox box(look.icon, QLatin1String(look.title), QString::fromStdString(text),
                buttonsOf(buttons), QApplication::activeWindow());
  const int button = box.exec();
  // A box with OK alone has nothing to decide: closing it is its OK.
  if (buttons == MsgButtons::Ok) return MsgResult::Ok;
  return box.dismissed ? MsgResult::Dismissed : resultOf(button);
}

void QtPrompts::notice(MsgKind kind, const std::string& text) {
  const KindLook look = lookOf(kind);
  auto* box = new QMessageBox(look.icon, QLatin1String(look.title), QString::fromStdString(text),
                              QMessageBox::Ok, QApplication::activeWindow());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

std::string QtPrompts::saveFile(const FileDialog& dialog) {
  QFileDialog box(QApplication::activeWindow());
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  prepare(box, dialog);
  return chosen(box);
}

std::string QtPrompts::openFile(const FileDialog& dialog) {
  QFileDialog box(QApplication::activeWindow());
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setFileMode(QFileDialog::ExistingFile);
  prepare(box, dialog);
  return chosen(box);
}

bool QtPrompts::chooseColor(uint32_t& rgb) {
  const QColor picked = QColorDialog::getColor(QColor::fromRgb(rgb), QApplication::activeWindow());
  if (!picked.isValid()) return false;
  rgb = picked.rgb() & 0xFFFFFFu;
  return true;
}

}  // namespace zerin
