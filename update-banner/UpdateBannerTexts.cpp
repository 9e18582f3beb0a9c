/*
 * Looks up the bar's texts by their English key and picks the language they are shown in. A
 * language's table is loaded from the resources at the first text() call for it and kept until the
 * program ends, in a static map without a lock.
 */
#include "UpdateBannerTexts.h"

#include "updater/UpdateTexts.h"

#include "Tessaline/Tessaline.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

// Outside every namespace, as the resource system wants it.
static void initializeUpdateBannerTexts()
{
    Q_INIT_RESOURCE(texts);
}

namespace vellumbry::app::UpdateBannerTexts {

namespace {

// The string table of a language, read once.
const QHash<QString, QString>& table(const QString& language)
{
    static std::map<QString, QHash<QString, QString>> tables;
    const auto known = tables.find(language);
    if (known != tables.end())
        return known->second;
    // The resources must be registered before the file below is opened.
    initializeUpdateBannerTexts();
    QHash<QString, QString> texts;
    QFile file(QStringLiteral(":/update-banner/texts/%1.json").arg(language));
    // A file that doesn't open or parse leaves an empty table, which is kept too, so its keys are
    // shown untranslated from then on.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject entries = QJsonDocument::fromJson(file.readAll()).object();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry.value().isString())
                texts.insert(entry.key(), entry.value().toString());
        }
    }
    // References to a std::map's values stay valid as other languages are added, so returning one
    // is sound.
    return tables.emplace(language, std::move(texts)).first->second;
}

} // namespace

QString languageFor(const QStringList& appLanguages, const QStringList& preferredLanguages)
{
    if (appLanguages.isEmpty())
        return tessaline::menuHelpLanguage(preferredLanguages);
    return tessaline::menuHelpLanguage(appLanguages, preferredLanguages);
}

QString text(const QString& key, const QStringList& values, const QString& language)
{
    return UpdateTexts::filled(table(language).value(key, key), values);
}

} // namespace vellumbry::app::UpdateBannerTexts
