/*
 * Turns failures into the text and box a person sees: MessageOf picks an exception's text,
 * WithFullStop may end it with a full stop, and ShowErrorBox shows it modally over the parent.
 */
#include "app/ErrorMessage.h"

#include <QMessageBox>

#include <new>

#include "platform/Error.h"

namespace pellomir {

std::string WithFullStop(const std::string& message)
{
    // Example: "cannot read map" ends in 'p' and gains "."; an empty message is returned
    // unchanged.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

std::string MessageOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error)) return messages::OutOfMemory;
    return error.what();
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pellomir"), message, QMessageBox::Ok, parent);
    // Messages quote file names and commands, which may hold anything, '<' included.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace pellomir
