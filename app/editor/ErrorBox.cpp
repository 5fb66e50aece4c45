#include "app/editor/ErrorBox.h"

#include <QMessageBox>

namespace pellomir {

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pellomir"), message, QMessageBox::Ok, parent);
    // Messages quote file names and commands, which may hold anything, '<' included.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace pellomir
