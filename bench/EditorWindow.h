// The editor window as the window benchmarks open it: shown, and waited for until the window
// system has exposed it, since painting reaches the screen only then.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>

#include "app/editor/UMain.h"
#include "scenario/Scenario.h"

namespace pellomir {

// The offscreen platform says at every popup that it cannot raise it or grab the keyboard; the
// benchmarks' output keeps every other message.
inline void QuietPopupWarnings()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (!message.startsWith(QStringLiteral("This plugin does not support")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", message.toUtf8().constData());
    });
}

inline void WaitUntilExposed(QWidget& widget)
{
    for (int i = 0; i < 1000 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
}

inline std::unique_ptr<TfrmEditor> OpenEditor(Scenario& scenario, const std::string& game)
{
    auto editor = std::make_unique<TfrmEditor>(scenario, [game] { return game; }, [](const QString& message) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    });
    editor->show();
    WaitUntilExposed(*editor);
    return editor;
}

}  // namespace pellomir
