#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <filesystem>
#include <string>

namespace vellumbry::app {

// The user defaults: one JSON object in a file, read once and written through, atomically, on
// every change. Keys are kept flat, so "environment:/a/b" stays one key.
class Settings {
public:
    // Reads the file; a missing, unreadable or malformed file gives no values.
    explicit Settings(std::filesystem::path file);
    // $XDG_CONFIG_HOME/vellumbry/settings.json (else ~/.config/…).
    static std::filesystem::path standardFile();

    const std::filesystem::path& file() const { return file_; }

    QJsonValue value(const QString& key) const { return values_.value(key); }
    bool contains(const QString& key) const { return values_.contains(key); }
    // Stores and writes the file. Throws FileError when it cannot be written; the value stays
    // set in memory.
    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    // Typed reads: a value of another type counts as absent.
    bool boolValue(const QString& key, bool fallback) const;
    QString stringValue(const QString& key) const;

private:
    void write() const;

    std::filesystem::path file_;
    QJsonObject values_;
};

}  // namespace vellumbry::app
