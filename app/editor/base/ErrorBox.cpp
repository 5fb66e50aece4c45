#include "app/editor/base/ErrorBox.h"

#include <QMessageBox>

#include <stdexcept>

namespace pellomir {

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pellomir"), message, QMessageBox::Ok, parent);
    // Messages quote file names and commands, which may hold anything, '<' included.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SlotGuard::Show(const std::exception& error) const
{
    show_(QString::fromStdString(WithFullStop(MessageOf(error))));
}

void SlotGuard::ShowUnknown() const
{
    Show(std::runtime_error("Unknown error"));
}

}  // namespace pellomir
