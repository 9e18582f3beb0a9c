#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellumbry::app {

// One app of the maker's list, as the feed describes it. Every field has passed
// VindalorValidator before anyone sees an entry.
struct VindalorEntry {
    // The texts of one language; either may be missing.
    struct Localized {
        std::optional<QString> name;
        std::optional<QString> detail;

        friend bool operator==(const Localized&, const Localized&) = default;
    };

    QString id;
    QString name;
    QString detail;
    QString symbol; // an icon name, dots for the theme's hyphens
    QString tint; // one of VindalorValidator::allowedTints
    QString url;
    std::optional<QString> bundleId;
    std::optional<std::map<QString, Localized>> localized; // by two-letter language code

    // The link's host is the App Store's (or the maker's site, with or without "www.").
    bool isAppStoreLink() const;
    bool isMakerSiteLink() const;
    // The language's text when the entry has one, else the default; name and detail apart.
    QString localizedName(const QString& language) const;
    QString localizedDetail(const QString& language) const;
    // What a row opens: a link to the maker's site carries the campaign parameters when the
    // source is a slug; other links stay as they are. None when the link does not parse.
    std::optional<QUrl> link(const QString& utmSource) const;

    friend bool operator==(const VindalorEntry&, const VindalorEntry&) = default;
};

// The maker's list of its apps, in the order shown.
struct VindalorFeed {
    std::int64_t schema = 1;
    std::vector<VindalorEntry> apps;

    friend bool operator==(const VindalorFeed&, const VindalorFeed&) = default;
};

// Why a feed document was refused. No user ever reads these: a refused copy is simply not
// used, and the next copy is tried.
class VindalorError : public std::runtime_error {
public:
    enum class Kind { schema, count, invalid, tooLarge, notJSON };

    static VindalorError schema(std::int64_t found);
    static VindalorError count(std::int64_t found);
    static VindalorError invalid(const QString& message);
    static VindalorError tooLarge();
    static VindalorError notJSON();

    Kind kind() const { return kind_; }
    // The schema or app count found; 0 for the other kinds.
    std::int64_t found() const { return found_; }
    // Which rule an entry broke ("name of <id>"); empty for the other kinds.
    const QString& message() const { return message_; }

    friend bool operator==(const VindalorError& a, const VindalorError& b)
    {
        return a.kind_ == b.kind_ && a.found_ == b.found_ && a.message_ == b.message_;
    }

private:
    VindalorError(Kind kind, std::int64_t found, QString message);
    Kind kind_;
    std::int64_t found_;
    QString message_;
};

// Reads the feed document: {"schema": 1, "apps": [entry, …]}. Keys the types don't name are
// ignored, a null optional counts as absent; anything else out of shape refuses the document.
// Throws VindalorError::notJSON.
VindalorFeed readVindalorFeed(const QByteArray& document);

} // namespace vellumbry::app
