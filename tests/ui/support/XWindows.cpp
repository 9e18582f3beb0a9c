#include "XWindows.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

namespace vellumbry::app::testing::XWindows {

namespace {

std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    if (!run.waitForFinished(10000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

std::vector<std::string> search(const QStringList& options)
{
    std::vector<std::string> windows;
    const auto found = xdotool(QStringList { QStringLiteral("search") } + options);
    if (!found)
        return windows;
    for (const QString& line : found->split('\n', Qt::SkipEmptyParts))
        windows.push_back(line.trimmed().toStdString());
    return windows;
}

bool focus(const std::string& window)
{
    return xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(window) })
        .has_value();
}

bool key(const QString& keys)
{
    return xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys }).has_value();
}

QImage grab(const std::string& window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(static_cast<WId>(std::stoull(window))).toImage();
}

std::filesystem::path save(const QImage& picture, const QString& name)
{
    const std::filesystem::path folder = std::filesystem::path(QT_TESTCASE_BUILDDIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const auto file = folder / (name.toStdString() + ".png");
    picture.save(QString::fromStdString(file.string()));
    return file;
}

} // namespace vellumbry::app::testing::XWindows
