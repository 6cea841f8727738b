#pragma once

// What the benches of the real note window share.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

// The XDG folders of the bench's own: notes make their temporary folders in the cache folder.
inline void useTemporaryFolders()
{
    static QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
}

// Notes whether the viewport painted since the last reset, and when: the end of the window's
// update that painted it (the paint and its flush to the window), before the event loop runs
// anything after it.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *viewport) : m_viewport(viewport)
    {
        m_clock.start();
        viewport->installEventFilter(this);
        viewport->window()->installEventFilter(this);
    }
    bool painted = false;
    // Nanoseconds since the watch began.
    qint64 paintedAt = 0;
    qint64 now() const { return m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_viewport) {
            m_painting = true;
        } else if (event->type() == QEvent::UpdateRequest && watched == m_viewport->window()) {
            // The window's own handling, timed to its end.
            watched->event(event);
            if (m_painting)
                notePainted();
            return true;
        }
        return false;
    }

private:
    friend bool waitForPaint(PaintWatch &, const QElapsedTimer &, qint64, qint64);
    void notePainted()
    {
        m_painting = false;
        if (!painted)
            paintedAt = now();
        painted = true;
    }

    QWidget *m_viewport;
    QElapsedTimer m_clock;
    bool m_painting = false;
};

// Runs the event loop until the viewport painted or limit nanoseconds passed since start;
// answers whether it painted.
inline bool waitForPaint(PaintWatch &watch, const QElapsedTimer &clock, qint64 start, qint64 limit)
{
    while (!watch.painted && clock.nsecsElapsed() - start < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Painted outside an update of its window (a repaint at once).
        if (watch.m_painting)
            watch.notePainted();
    }
    return watch.painted;
}
