/*
 * Saves a 16-bit surface as a PNG through Qt's image writer, adding the background and dialogue
 * commands as text entries under kBackgroundKey and kDialogueKey when they are not empty. The
 * image goes to the PendingFile's temporary path, and Commit is called only after the write
 * succeeds; a failed write throws an Error that names the requested path.
 */
#include "app/PreviewPicture.h"

#include <QImage>
#include <QImageWriter>

#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/PendingFile.h"
#include "platform/Surface16.h"

namespace pellomir {

void SavePreviewPicture(const Surface16& surface, const std::string& path, const std::string& background,
                        const std::string& dialogue)
{
    // Wrapping the pixels costs no copy; setting text detaches only the image's metadata.
    QImage image(reinterpret_cast<const uchar*>(surface.Data()), surface.Width(), surface.Height(),
                 static_cast<qsizetype>(surface.BytesPerLine()), QImage::Format_RGB16);
    if (!background.empty()) image.setText(QString::fromLatin1(kBackgroundKey), QString::fromStdString(background));
    if (!dialogue.empty()) image.setText(QString::fromLatin1(kDialogueKey), QString::fromStdString(dialogue));

    PendingFile file(path);
    QImageWriter writer(QString::fromStdString(file.TempPath()), "png");
    if (!writer.write(image)) throw Error(Format("cannot write %s", path.c_str()));
    file.Commit();
}

}  // namespace pellomir
