// For measuring start-up: with PELLOMIR_QUIT_WHEN_SHOWN in the environment, a program prints
// "shown NANOSECONDS" (the steady clock, which the measuring parent reads too) once its window
// has been painted for the first time, and quits. bench/startup_bench.cpp runs the editor and a
// bare Qt window this way; without the variable nothing happens.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace pellomir {

class QuitWhenShown final : public QObject {
public:
    static void Install(QWidget& window)
    {
        if (qEnvironmentVariableIsEmpty("PELLOMIR_QUIT_WHEN_SHOWN")) return;
        QCoreApplication::instance()->installEventFilter(new QuitWhenShown(window));
    }

private:
    explicit QuitWhenShown(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!seen_ && event->type() == QEvent::Paint && widget != nullptr && widget->window() == &window_) {
            seen_ = true;
            // Once the paint under way is done and on the screen.
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("shown %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

    QWidget& window_;
    bool seen_ = false;
};

}  // namespace pellomir
