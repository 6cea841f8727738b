/*
 * Runs a program on a private X desktop for tests and lets them drive and watch it. start() writes
 * a shell script into a temporary folder and launches it under xvfb-run. Xvfb writes its
 * framebuffer into the same folder, and the script records the display and authority there. The
 * key, mouse and window helpers run xdotool, xprop or xwininfo with that display environment
 * through run(). The pixel helpers read the framebuffer file again on each call through
 * readScreen(), so each result shows the screen at that moment. Every call except missingTool()
 * needs a successful start() first, because the tools get an empty DISPLAY until then.
 */
#include "DesktopSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace lq::test {
namespace {

using namespace std::chrono_literals;

// Starts openbox, says where the display is once it runs, then becomes the program.
const char kScript[] = R"(ready="$1"
shift
openbox --startup "touch $ready.wm" >/dev/null 2>&1 &
tries=0
while [ ! -e "$ready.wm" ] && [ "$tries" -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done
printf '%s\n%s\n' "$DISPLAY" "$XAUTHORITY" > "$ready.part" && mv "$ready.part" "$ready"
exec "$@"
)";

// A column must be white for this many rows in a row before firstWhiteRun() accepts it.
constexpr int kWhiteRun = 40;

// The windows xdotool found, oldest first: one program's windows are numbered in the order they
// were made.
QStringList oldestFirst(const std::optional<QString> &found)
{
    // A failed search gives an empty list rather than nullopt, so callers just see too few
    // windows.
    QStringList windows =
        found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    // Compares the ids as numbers, not as text: as strings "100663298" would sort before "99".
    std::sort(windows.begin(), windows.end(),
              [](const QString &a, const QString &b) { return a.toULongLong() < b.toULongLong(); });
    return windows;
}

// The screen as Xvfb keeps it in its file: an XWD header, then the rows of pixels.
struct Screen
{
    // The whole file, read at once, so every pixel read comes from one moment of the screen.
    QByteArray data;
    // Byte where the first pixel row begins, past the header and the colour table.
    qsizetype offset = 0;
    int bytesPerLine = 0;
    int bytesPerPixel = 0;
    int width = 0;
    int height = 0;

    // Checks every condition pixel() and rgb() rely on: at least three bytes a pixel, an area
    // inside the screen, and enough bytes in the file to reach the end of the area's last row.
    bool holds(const QRect &area) const
    {
        return bytesPerPixel >= 3 && QRect(0, 0, width, height).contains(area) &&
               offset + qsizetype(area.bottom() + 1) * bytesPerLine <= data.size();
    }
    const char *pixel(int x, int y) const
    {
        // Row start plus column; the product is widened before multiplying so large screens cannot
        // overflow an int.
        return data.constData() + offset + qsizetype(y) * bytesPerLine + x * bytesPerPixel;
    }
    QRgb rgb(int x, int y) const
    {
        const auto *p = reinterpret_cast<const uchar *>(pixel(x, y));
        // The bytes are read as blue, green, red, so the first byte becomes qRgb's last argument.
        return qRgb(p[2], p[1], p[0]);
    }
    bool isWhite(int x, int y) const
    {
        const auto *p = reinterpret_cast<const uchar *>(pixel(x, y));
        return p[0] == 0xff && p[1] == 0xff && p[2] == 0xff;
    }
};

// The file is reread on every call; a missing, short or implausible file gives nullopt instead of
// a Screen.
std::optional<Screen> readScreen(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Screen screen;
    screen.data = file.readAll();
    // Every header field read below lies within the first 100 bytes.
    if (screen.data.size() < 100)
        return std::nullopt;
    const auto field = [&](int index) {
        return qFromBigEndian<quint32>(screen.data.constData() + 4 * index);
    };
    // XWD fields are big-endian 32-bit words: field 0 is the header size and field 19 the number
    // of colour entries.
    const quint32 headerSize = field(0);
    const quint32 colours = field(19);
    // Limits keep the offset small when the file is damaged or half written; holds() still checks
    // the pixel size later.
    if (headerSize > 4096 || colours > 65536)
        return std::nullopt;
    // Each XWD colour entry takes 12 bytes, so with a 104-byte header and 256 colours the pixels
    // begin at 104 + 3072 = 3176.
    screen.offset = qsizetype(headerSize) + qsizetype(colours) * 12;
    // Bits per pixel to bytes: 32 bits give 4, and holds() rejects anything below 3.
    screen.bytesPerPixel = int(field(11) / 8);
    screen.bytesPerLine = int(field(12));
    screen.width = int(field(4));
    screen.height = int(field(5));
    return screen;
}

} // namespace

// Returns the first tool, in the listed order, that is not on the PATH, or an empty string when
// all are found.
QString DesktopSession::missingTool()
{
    for (const char *tool : {"xvfb-run", "openbox", "xdotool", "xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool);
    }
    return QString();
}

DesktopSession::DesktopSession(const QProcessEnvironment &environment, QSize screen)
    : m_folder(QDir::tempPath() + QStringLiteral("/lumaquill-desktop-XXXXXX"))
    , m_environment(environment)
    , m_screen(screen)
{
    // Merged so that output() collects what the program, the window manager and xvfb-run print, in
    // one stream.
    m_run.setProcessChannelMode(QProcess::MergedChannels);
}

DesktopSession::~DesktopSession()
{
    // Nothing to end when start() was never called or the program already ended.
    if (m_run.state() == QProcess::NotRunning)
        return;
    // The program and the X server are xvfb-run's children.
    QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-P"),
                                                QString::number(m_run.processId())});
    // xvfb-run itself goes last, and the wait lets the destructor return only after it has ended.
    m_run.kill();
    m_run.waitForFinished();
}

bool DesktopSession::start(const QString &program, const QStringList &arguments)
{
    // Both paths lie in the temporary folder, which is deleted with the session.
    const QString script = QDir(m_folder.path()).filePath(QStringLiteral("desktop.sh"));
    const QString ready = QDir(m_folder.path()).filePath(QStringLiteral("display"));
    QFile file(script);
    // Writes the text up to its terminating zero; the script runs with sh, so its file needs no
    // execute permission.
    if (!file.open(QIODevice::WriteOnly) || file.write(kScript) < 0)
        return false;
    file.close();
    m_program = program;
    m_run.setProcessEnvironment(m_environment);
    QElapsedTimer clock;
    clock.start();
    // Servers started at the same moment may pick the same display: the one that lost it ends
    // at once and tries again.
    while (!QFileInfo::exists(ready)) {
        // Gives up after 60 seconds, even if attempts are still being made.
        if (clock.elapsed() > 60000)
            return false;
        // xvfb-run has ended, either before the first attempt or after losing the display, so a
        // new attempt starts.
        if (m_run.state() == QProcess::NotRunning) {
            // Not open before the first start.
            if (m_run.isOpen())
                m_output += m_run.readAll();
            // -a picks a free server number, and -fbdir makes Xvfb keep screen 0 as the file
            // Xvfb_screen0 that readScreen() reads. The script receives the ready path as $1, then
            // runs the program and its arguments.
            m_run.start(QStringLiteral("xvfb-run"),
                        QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                    QStringLiteral("-screen 0 %1x%2x24 -fbdir %3")
                                        .arg(m_screen.width())
                                        .arg(m_screen.height())
                                        .arg(m_folder.path()),
                                    QStringLiteral("sh"), script, ready, program} +
                            arguments);
        }
        // Only a pause of at most 100 ms between checks of the ready file.
        m_run.waitForReadyRead(100);
    }
    QFile where(ready);
    if (!where.open(QIODevice::ReadOnly))
        return false;
    // The script writes DISPLAY on the first line and XAUTHORITY on the second; a missing line
    // becomes an empty value.
    const QStringList lines = QString::fromLocal8Bit(where.readAll()).split(QLatin1Char('\n'));
    // Every later tool and launchAgain() gets the caller's environment with these two variables
    // replaced.
    m_display = m_environment;
    m_display.insert(QStringLiteral("DISPLAY"), lines.value(0));
    m_display.insert(QStringLiteral("XAUTHORITY"), lines.value(1));
    // The pointer rests in a corner, where it shows no tool tips.
    return xdotool({QStringLiteral("mousemove"), QString::number(m_screen.width() - 1),
                    QString::number(m_screen.height() - 1)})
        .has_value();
}

// Collects what is unread and keeps it, so every call returns everything written since start(),
// failed attempts included.
QByteArray DesktopSession::output()
{
    m_output += m_run.readAll();
    return m_output;
}

// Standard error is discarded, and the output is trimmed so a single id or title compares equal
// without its newline.
std::optional<QString> DesktopSession::run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(m_display);
    process.start(tool, arguments);
    // Waits 30 seconds at most; a timeout, a crash or a non-zero exit code all count as failure.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> DesktopSession::xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

QStringList DesktopSession::waitForWindows(const QString &name, int count,
                                           std::chrono::seconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // Searches again about every 100 ms until the limit.
    while (clock.elapsed() < std::chrono::milliseconds(limit).count()) {
        const QStringList windows =
            oldestFirst(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), name}));
        // More windows than count also succeed; the caller gets all of them.
        if (windows.size() >= count)
            return windows;
        m_run.waitForReadyRead(100);
    }
    return {};
}

// Searches by class name, which is the file name of the program's path, and then asks each window
// for its title.
QStringList DesktopSession::titles()
{
    QStringList titles;
    const QStringList windows =
        oldestFirst(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--classname"), QFileInfo(m_program).fileName()}));
    for (const QString &window : windows) {
        // A window that went meanwhile has none.
        if (const std::optional<QString> title = xdotool({QStringLiteral("getwindowname"), window}))
            titles.append(*title);
    }
    return titles;
}

bool DesktopSession::key(const QString &keys)
{
    // 50 ms between keys, so the program sees separate presses.
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys})
        .has_value();
}

bool DesktopSession::type(const QString &text)
{
    // 30 ms between characters.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})
        .has_value();
}

bool DesktopSession::click(QPoint at, int button, int times)
{
    // One xdotool call chains the move, the repeated clicks 80 ms apart and the move back, so
    // nothing can happen between them.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                    QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button),
                    QStringLiteral("mousemove"), QString::number(m_screen.width() - 1),
                    QString::number(m_screen.height() - 1)})
        .has_value();
}

bool DesktopSession::drag(QPoint from, QPoint to)
{
    constexpr int kSteps = 5;
    QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()),
                          QString::number(from.y()), QStringLiteral("mousedown"),
                          QStringLiteral("1")};
    // Moves in five equal steps that end exactly on to: from (0,0) to (100,50) the pointer passes
    // (20,10), (40,20), (60,30), (80,40) and (100,50).
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
                  << QString::number(at.x()) << QString::number(at.y());
    }
    // Pauses at the end before releasing, then rests the pointer in the corner as click() does.
    arguments << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
              << QStringLiteral("1") << QStringLiteral("mousemove")
              << QString::number(m_screen.width() - 1) << QString::number(m_screen.height() - 1);
    return xdotool(arguments).has_value();
}

bool DesktopSession::waitUntilActive(const QString &window, std::chrono::seconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < std::chrono::milliseconds(limit).count()) {
        // Compares the active window's id, as xdotool prints it, with window as text.
        if (xdotool({QStringLiteral("getactivewindow")}) == window)
            return true;
        m_run.waitForReadyRead(100);
    }
    return false;
}

std::optional<QRect> DesktopSession::geometry(const QString &window)
{
    const std::optional<QString> shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!shell)
        return std::nullopt;
    // Keys such as X, Y, WIDTH and HEIGHT map to numbers; a key that is missing reads as 0.
    QMap<QString, int> values;
    for (const QString &line : shell->split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' and lines that begin with one.
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

// Combines xwininfo's client area with the frame extents the window manager sets on the window.
std::optional<QRect> DesktopSession::frame(const QString &window)
{
    const std::optional<QString> shown =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const std::optional<QString> extents = property(window, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (!shown || !extents)
        return std::nullopt;
    QMap<QString, int> values;
    for (const QString &line : shown->split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Splits lines such as "Absolute upper-left X:  10" at the first colon into a trimmed key
        // and a number.
        if (colon > 0)
            values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
    }
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList sides = extents->section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (sides.size() != 4)
        return std::nullopt;
    const QRect client(values.value(QStringLiteral("Absolute upper-left X")),
                       values.value(QStringLiteral("Absolute upper-left Y")),
                       values.value(QStringLiteral("Width")),
                       values.value(QStringLiteral("Height")));
    // Extents are left, right, top, bottom: client (10,30) 200x100 with extents 1,1,20,1 becomes
    // (9,10) 202x121.
    return client.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(),
                           sides[1].trimmed().toInt(), sides[3].trimmed().toInt());
}

std::optional<QString> DesktopSession::property(const QString &window, const QString &name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
}

// Copies only the area's bytes for each row, one row after another, so the result holds exactly
// height × width × bytes per pixel.
QByteArray DesktopSession::pixels(const QRect &area) const
{
    const std::optional<Screen> screen =
        readScreen(QDir(m_folder.path()).filePath(QStringLiteral("Xvfb_screen0")));
    if (!screen || !screen->holds(area))
        return QByteArray();
    QByteArray shown;
    for (int y = area.top(); y <= area.bottom(); ++y)
        shown.append(screen->pixel(area.left(), y),
                     qsizetype(area.width()) * screen->bytesPerPixel);
    return shown;
}

QImage DesktopSession::picture(const QRect &area) const
{
    const std::optional<Screen> screen =
        readScreen(QDir(m_folder.path()).filePath(QStringLiteral("Xvfb_screen0")));
    if (!screen || !screen->holds(area))
        return QImage();
    // Converts pixel by pixel through rgb(), so the image does not depend on the file's pixel
    // size.
    QImage shown(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x)
            shown.setPixel(x, y, screen->rgb(area.left() + x, area.top() + y));
    }
    return shown;
}

std::optional<QRect> DesktopSession::areaWhere(const std::function<bool(QRgb)> &matches) const
{
    const std::optional<Screen> screen =
        readScreen(QDir(m_folder.path()).filePath(QStringLiteral("Xvfb_screen0")));
    // Checks the whole screen, so the file is known to be complete before every pixel is read.
    if (!screen || !screen->holds(QRect(0, 0, screen->width, screen->height)))
        return std::nullopt;
    QRect area;
    for (int y = 0; y < screen->height; ++y) {
        for (int x = 0; x < screen->width; ++x) {
            // A null rectangle united with a 1×1 one gives that 1×1 one, so the first match sets
            // the area; the callback runs once per pixel, 1,280,000 times on the default screen.
            if (matches(screen->rgb(x, y)))
                area = area.united(QRect(x, y, 1, 1));
        }
    }
    return area.isNull() ? std::nullopt : std::optional(area);
}

std::optional<QRect> DesktopSession::topmostChange(const QRect &area,
                                                   const QByteArray &before) const
{
    // A different area or screen format gives a different size and nullopt.
    const QByteArray now = pixels(area);
    if (now.isEmpty() || now.size() != before.size())
        return std::nullopt;
    // Relies on pixels() packing rows with nothing between them: 10 rows of 10 four-byte pixels
    // give 400 bytes, so 40 per row and 4 per pixel.
    const qsizetype rowBytes = now.size() / area.height();
    const qsizetype pixelBytes = rowBytes / area.width();
    for (int row = 0; row < area.height(); ++row) {
        std::optional<int> first;
        int last = 0;
        for (int column = 0; column < area.width(); ++column) {
            const qsizetype at = row * rowBytes + column * pixelBytes;
            // The fourth byte of a pixel is padding.
            if (std::memcmp(now.constData() + at, before.constData() + at, 3) != 0) {
                // Keeps the first differing column and moves last on, so differences at columns 2
                // to 5 of row 3 give QRect(left + 2, top + 3, 4, 1).
                first = first.value_or(column);
                last = column;
            }
        }
        if (first)
            return QRect(area.left() + *first, area.top() + row, last - *first + 1, 1);
    }
    return std::nullopt;
}

// Scans column x down from the window's top and returns the first row of the earliest white
// stretch.
std::optional<int> DesktopSession::firstWhiteRun(const QRect &window, int x) const
{
    const std::optional<Screen> screen =
        readScreen(QDir(m_folder.path()).filePath(QStringLiteral("Xvfb_screen0")));
    if (!screen || !screen->holds(window))
        return std::nullopt;
    int run = 0;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        // Any non-white pixel resets the count: with white on rows 100 to 139, the count reaches
        // 40 at row 139 and the result is 139 − 40 + 1 = 100.
        run = screen->isWhite(x, y) ? run + 1 : 0;
        if (run == kWhiteRun)
            return y - kWhiteRun + 1;
    }
    return std::nullopt;
}

std::optional<double> DesktopSession::changingFor(const QRect &area,
                                                  std::chrono::milliseconds still,
                                                  std::chrono::seconds limit)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray shown = pixels(area);
    // Time of the last change seen, in ms since the call; it stays 0 when nothing changes.
    qint64 changed = 0;
    while (clock.elapsed() < std::chrono::milliseconds(limit).count()) {
        m_run.waitForReadyRead(50);
        const QByteArray now = pixels(area);
        if (now != shown) {
            shown = now;
            changed = clock.elapsed();
        } else if (clock.elapsed() - changed >= still.count()) {
            return double(changed) / 1000.0;
        }
    }
    return std::nullopt;
}

std::optional<int> DesktopSession::quitWith(const QString &keys, std::chrono::seconds limit)
{
    // The key's result is ignored, since the program may close the display before xdotool
    // finishes; only waitForExit() decides.
    xdotool({QStringLiteral("key"), keys});
    return waitForExit(limit);
}

std::optional<int> DesktopSession::launchAgain(const QStringList &arguments,
                                               std::chrono::seconds limit)
{
    // A separate process on the session's display; it is not a child of xvfb-run and ends with its
    // own status.
    QProcess later;
    later.setProcessEnvironment(m_display);
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(m_program, arguments);
    const bool ended = later.waitForFinished(int(std::chrono::milliseconds(limit).count()));
    // After the limit it is killed and waited for, so its output can still be read below.
    if (!ended) {
        later.kill();
        later.waitForFinished();
    }
    // Its output is kept even when the run failed.
    m_output += later.readAll();
    if (!ended || later.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return later.exitCode();
}

std::optional<int> DesktopSession::endWith(int signal, std::chrono::seconds limit)
{
    // The program is xvfb-run's child.
    QProcess::execute(QStringLiteral("pkill"),
                      {QStringLiteral("-%1").arg(signal), QStringLiteral("-P"),
                       QString::number(m_run.processId()), QStringLiteral("-x"),
                       QFileInfo(m_program).fileName()});
    return waitForExit(limit);
}

std::optional<int> DesktopSession::waitForExit(std::chrono::seconds limit)
{
    // m_run is xvfb-run, so this waits for it to end and reports the code it ends with.
    if (!m_run.waitForFinished(int(std::chrono::milliseconds(limit).count())))
        return std::nullopt;
    m_output += m_run.readAll();
    // An abnormal end of xvfb-run gives nullopt, not a code.
    if (m_run.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_run.exitCode();
}

} // namespace lq::test
