#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumbry::app {

// One running app per user: a later start hands its command-line arguments (the links it was
// opened with) to the running one over a local socket in the user's runtime folder, and ends.
// The socket and its folder are the user's alone. Main thread.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Start {
        handedOver, // another instance took the arguments: this start is over
        listening, // this is the one instance; later starts reach it
        alone, // no socket could be made: this instance runs without one
    };

    explicit InstanceChannel(QString socketPath, QObject* parent = nullptr);

    // "<runtime folder>/vellumbry/instance".
    static QString socketPath(const QString& runtimeFolder);

    Start start(const QStringList& arguments);
    const QString& error() const { return error_; }

    // The bytes a start sends: a fixed mark, then the arguments. What the running instance reads
    // back, or none for anything else.
    static QByteArray encode(const QStringList& arguments);
    static std::optional<QStringList> decode(const QByteArray& message);
    // A message longer than this is someone else's; its connection is dropped.
    static constexpr qsizetype messageLimit = 1 << 20;

signals:
    // Another start's arguments, in their order; none when it was started without any.
    void received(const QStringList& arguments);

private:
    bool handOver(const QStringList& arguments);
    bool listen();
    void accept();

    QString socketPath_;
    QString error_;
    QLocalServer server_;
};

} // namespace vellumbry::app
