#include "support/XdoTool.h"

#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellumbry::app::testing::XdoTool {

namespace {

QStringList windowOption(std::optional<QWidget*> window)
{
    if (!window || !*window)
        return {};
    return { QStringLiteral("--window"), QString::number((*window)->window()->winId()) };
}

} // namespace

bool available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("DISPLAY")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

QString run(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.setProgram(QStringLiteral("xdotool"));
    xdotool.setArguments(arguments);
    xdotool.start();
    // Wait with the event loop running: the app answers the events while they arrive, and a
    // synchronous xdotool command (--sync) waits for the app's window to answer.
    const bool finished = waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    if (!finished) {
        xdotool.kill();
        xdotool.waitForFinished();
    }
    EXPECT_TRUE(finished) << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << " did not finish";
    EXPECT_EQ(xdotool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(xdotool.exitCode(), 0) << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                     << xdotool.readAllStandardError().toStdString();
    // Let the app take what the last events set off.
    settle(std::chrono::milliseconds(30));
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

void key(const QStringList& keys, std::optional<QWidget*> window)
{
    run(QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers") } + windowOption(window) + keys);
}

void type(const QString& text, int delayMs, std::optional<QWidget*> window)
{
    run(QStringList { QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs) }
        + windowOption(window) + QStringList { QStringLiteral("--"), text });
}

void moveTo(QPoint global)
{
    // `--sync` waits for the pointer to move, which it never does when it already stands there.
    const QString location = run({ QStringLiteral("getmouselocation"), QStringLiteral("--shell") });
    const QStringList lines = location.split(QLatin1Char('\n'));
    if (lines.contains(QStringLiteral("X=%1").arg(global.x())) && lines.contains(QStringLiteral("Y=%1").arg(global.y())))
        return;
    run({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
        QString::number(global.y()) });
}

void click(QWidget* widget, std::optional<QPoint> at, int button)
{
    moveTo(widget->mapToGlobal(at.value_or(widget->rect().center())));
    run({ QStringLiteral("click"), QString::number(button) });
}

} // namespace vellumbry::app::testing::XdoTool
