#pragma once

// The helper that reads the real app over AT-SPI, the bus screen readers use, for the tests in
// this folder: a Python program (atspi_probe.py, or atspi_focus.py that adds the keyboard's
// commands) that takes one JSON command a line and answers with one JSON line.
#include "support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <functional>

namespace vellumbry::app::testing {

// What the real app may take on a busy machine, sanitizers included.
inline constexpr std::chrono::seconds probePatience { 30 };

inline QString probeScript(const char* name)
{
    return QStringLiteral(VELLUMBRY_SOURCE_ROOT "/tests/ui/accessibility/xvfb/") + QLatin1String(name);
}

class AccessibilityProbe {
public:
    AccessibilityProbe(qint64 pid, const QString& script)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // Debian's own Python, which has the GObject bindings of AT-SPI (gir1.2-atspi-2.0).
        process_.start(QStringLiteral("/usr/bin/python3"), { script, QString::number(pid) });
    }

    ~AccessibilityProbe()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    AccessibilityProbe(const AccessibilityProbe&) = delete;
    AccessibilityProbe& operator=(const AccessibilityProbe&) = delete;

    // Waits until the helper has found the app on the bus.
    bool ready() { return readAnswer(probePatience).value(QStringLiteral("ready")).toBool(); }

    // The answer, or none where the helper gives none within `limit`.
    QJsonObject ask(const QJsonObject& command, std::chrono::milliseconds limit = probePatience)
    {
        process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return readAnswer(limit);
    }

    QJsonArray tree() { return ask({ { "cmd", "tree" } }).value(QStringLiteral("tree")).toArray(); }
    QJsonArray events() { return ask({ { "cmd", "events" } }).value(QStringLiteral("events")).toArray(); }
    // The element that last said it took the focus.
    QJsonObject focused() { return ask({ { "cmd", "focused" } }).value(QStringLiteral("focused")).toObject(); }
    // Does an action of the showing element of that role and name (the last of several with -1).
    QJsonObject act(const QString& role, const QString& name, const QString& action, int nth = 0)
    {
        return ask({ { "cmd", "action" }, { "role", role }, { "name", name }, { "action", action }, { "nth", nth } });
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QJsonObject readAnswer(std::chrono::milliseconds limit)
    {
        QJsonObject answer;
        waitFor(
            [&] {
                while (process_.canReadLine()) {
                    const QJsonDocument line = QJsonDocument::fromJson(process_.readLine());
                    if (line.isObject()) {
                        answer = line.object();
                        return true;
                    }
                }
                return process_.state() == QProcess::NotRunning;
            },
            limit);
        return answer;
    }

    QProcess process_;
};

inline QString field(const QJsonValue& node, const char* name)
{
    return node.toObject().value(QLatin1String(name)).toString();
}

inline bool has(const QJsonValue& node, const char* list, const char* item)
{
    return node.toObject().value(QLatin1String(list)).toArray().contains(QLatin1String(item));
}

// The showing elements of this role (and name, when given).
inline QJsonArray elements(const QJsonArray& tree, const QString& role, const QString& name = {})
{
    QJsonArray found;
    for (const QJsonValue& node : tree) {
        if (field(node, "role") == role && (name.isNull() || field(node, "name") == name))
            found.append(node);
    }
    return found;
}

inline QString textOf(const QJsonValue& node)
{
    return node.toObject().value(QStringLiteral("text")).toObject().value(QStringLiteral("text")).toString();
}

} // namespace vellumbry::app::testing
