// Acts on a dialog once it runs modally, from within its own event loop. Header only.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>

// Acts on the dialog of type T once it runs modally.
template <class T>
void WhenModal(std::function<void(T&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}
