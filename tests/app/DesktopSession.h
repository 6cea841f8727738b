#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

namespace lq::test {

// The program on a desktop of its own, as a user meets it: an X server (Xvfb, its screen kept in
// a file), the openbox window manager, and the program started on it. The test types and
// presses keys through xdotool and watches the screen. Main thread only.
class DesktopSession
{
public:
    // Nothing starts without xvfb-run, openbox, xdotool, xprop and xwininfo.
    static QString missingTool();

    explicit DesktopSession(const QProcessEnvironment &environment,
                            QSize screen = QSize(1280, 1000));
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Starts the program (with arguments) once the window manager runs; false (with the output
    // so far in output()) when the desktop did not come up within the time limit.
    bool start(const QString &program, const QStringList &arguments = {});
    // What the program and the desktop wrote.
    QByteArray output();

    // xdotool with the arguments; its output, or nullopt when it failed.
    std::optional<QString> xdotool(const QStringList &arguments);
    // Visible windows whose title contains name, oldest first, once there are at least count
    // (empty after the time limit).
    QStringList waitForWindows(const QString &name, int count, std::chrono::seconds limit);
    // The titles of the program's visible windows, oldest first; a window with no title of its
    // own (an open list) has the program's name.
    QStringList titles();
    // Presses keys ("alt+f") or types text as the user does, a little apart; false when xdotool
    // failed.
    bool key(const QString &keys);
    bool type(const QString &text);
    // Clicks times with a mouse button (1 the left, 3 the right) at a point of the screen (twice:
    // a double click), then rests the pointer in the corner again.
    bool click(QPoint at, int button = 1, int times = 1);
    // Drags with the left button from a point to another, a step at a time, as a hand does.
    bool drag(QPoint from, QPoint to);
    // Waits until window has the keyboard.
    bool waitUntilActive(const QString &window, std::chrono::seconds limit);
    // The window's area on the screen, without its decoration.
    std::optional<QRect> geometry(const QString &window);
    // The area of the window with the window manager's frame around it, as the screen shows it.
    std::optional<QRect> frame(const QString &window);
    // A property of the window as xprop tells it ("NAME(TYPE) = value"); nullopt when xprop
    // failed.
    std::optional<QString> property(const QString &window, const QString &name);

    // The bytes of a screen area as shown now; empty when the screen cannot be read.
    QByteArray pixels(const QRect &area) const;
    // A screen area as shown now; a null image when the screen cannot be read.
    QImage picture(const QRect &area) const;
    // The smallest area holding every pixel of the screen whose colour matches; nullopt for none.
    std::optional<QRect> areaWhere(const std::function<bool(QRgb)> &matches) const;
    // On the topmost row of area where the screen now differs from before (pixels(area) taken
    // earlier), the span from the first to the last pixel that differs; nullopt when none does.
    std::optional<QRect> topmostChange(const QRect &area, const QByteArray &before) const;
    // The first row below top (inside the window) from which the column x is plain white for
    // 40 rows: where the notes begin.
    std::optional<int> firstWhiteRun(const QRect &window, int x) const;
    // Waits until area stood still for still (at most limit) and answers how long it kept
    // changing after the call; nullopt when it never stood still.
    std::optional<double> changingFor(const QRect &area, std::chrono::milliseconds still,
                                      std::chrono::seconds limit);

    // Runs the program again on the desktop, as a later launch, to its end; its exit status, or
    // nullopt when it was still running at the time limit (it is killed then). Its output goes
    // into output().
    std::optional<int> launchAgain(const QStringList &arguments, std::chrono::seconds limit);
    // Sends the program a signal (SIGTERM: the session ends) and waits for its end; its exit
    // status.
    std::optional<int> endWith(int signal, std::chrono::seconds limit);
    // Waits for the program to end; its exit status, or nullopt after the time limit.
    std::optional<int> waitForExit(std::chrono::seconds limit);
    // Presses the keys that quit the program and waits for its end; its exit status. The program
    // may quit, and its display close, before the keys' release is sent: only its end tells.
    std::optional<int> quitWith(const QString &keys, std::chrono::seconds limit);

private:
    // Runs a tool of the desktop to its end; its output, or nullopt when it failed.
    std::optional<QString> run(const QString &tool, const QStringList &arguments);

    // The script, the display's address and the screen; its path has no spaces, which the
    // shell and xvfb-run would split.
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    QSize m_screen;
    QString m_program;
    QProcess m_run;
    QProcessEnvironment m_display;
    QByteArray m_output;
};

} // namespace lq::test
