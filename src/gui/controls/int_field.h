// An integer entry field with a range given as texts (the texts also appear in the range
// message). Typing is limited to digits; when editing ends (Return or leaving the field) an
// entry outside the range is refused: the field shows its last accepted value again and
// reports an input error.
#pragma once

#include <QLineEdit>
#include <QString>

namespace zerin {

class TIntField : public QLineEdit {
  Q_OBJECT

 public:
  TIntField(const QString& lowText, const QString& highText, QWidget* parent = nullptr);

  // The value shown: the text while it is in range (also during editing), otherwise the last
  // accepted value.
  int Value() const;
  // Shows v; a value outside the range is brought to the nearer end.
  void SetValue(int v);

  int Low() const { return low_; }
  int High() const { return high_; }
  const QString& LowText() const { return lowText_; }
  const QString& HighText() const { return highText_; }

  // Ends editing: accepts an in-range text (an empty one counts as 0), otherwise puts the last
  // accepted value back and emits inputError. Returns whether the text was accepted.
  bool Commit();

 Q_SIGNALS:
  void inputError();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString format(int v) const;
  bool parse(const QString& text, int& v) const;

  QString lowText_;
  QString highText_;
  int low_ = 0;
  int high_ = 0;
  int value_ = 0;
};

}  // namespace zerin
