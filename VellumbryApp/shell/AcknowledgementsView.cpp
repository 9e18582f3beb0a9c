#include "AcknowledgementsView.h"

#include "ShellResources.h"

#include "widgets/FrameParts.h"
#include "widgets/ScreenFittingArea.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Works on its own copy, so the caller's font is unchanged. It expects a font sized in points,
// since pointSizeF() is -1 for one sized in pixels. 10 points with a factor of 1.55 become 15.5.
QFont scaled(QFont font, qreal factor, bool bold)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

const std::vector<AcknowledgementsView::Entry>& AcknowledgementsView::entries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order on the sheet. The last field of each entry is a file name
    // that notice() looks up under ":/acknowledgements/", so it must match a resource exactly.
    static const std::vector<Entry> list {
        { QStringLiteral("Qt 6"),
            QStringLiteral(
                "The toolkit of the windows. https://www.qt.io. GNU Lesser General Public License, version 3."),
            { QStringLiteral("Copyright (C) 2016-2022 The Qt Company Ltd.") }, QStringLiteral("LGPL-3.txt") },
        { QStringLiteral("libcurl"), QStringLiteral("Sends the HTTP requests. https://curl.se. curl License."),
            { QStringLiteral("Copyright (c) 1996-2022, Daniel Stenberg, <daniel@haxx.se>, and many contributors.") },
            QStringLiteral("curl.txt") },
        { QStringLiteral("OpenSSL"),
            QStringLiteral("TLS, certificates and random numbers. https://www.openssl.org. Apache License 2.0."),
            { QStringLiteral("Copyright (c) 1995-2020 The OpenSSL Project Authors. All Rights Reserved.") },
            QStringLiteral("Apache-2.0.txt") },
        { QStringLiteral("libyaml"), QStringLiteral("Reads YAML files. https://github.com/yaml/libyaml. MIT License."),
            { QStringLiteral("Copyright (c) 2017-2020 Ingy d\u00F6t Net"),
                QStringLiteral("Copyright (c) 2006-2016 Kirill Simonov") },
            QStringLiteral("MIT.txt") },
        { QStringLiteral("ICU"),
            QStringLiteral("Unicode text, sorting and regular expressions. https://icu.unicode.org. Unicode License."),
            { QStringLiteral("Copyright \u00A9 1991-2022 Unicode, Inc.") }, QStringLiteral("Unicode.txt") },
        { QStringLiteral("Boost"),
            QStringLiteral(
                "WebSocket connections (Beast and Asio). https://www.boost.org. Boost Software License 1.0."),
            { QStringLiteral("Copyright (c) 2016-2019 Vinnie Falco"),
                QStringLiteral("Copyright (c) 2003-2020 Christopher M. Kohlhoff") },
            QStringLiteral("BSL-1.0.txt") },
        { QStringLiteral("libsecret"),
            QStringLiteral("Keeps secrets in the desktop keyring. https://gitlab.gnome.org/GNOME/libsecret. GNU Lesser "
                           "General Public License, version 2.1 or later."),
            { QStringLiteral("Copyright Collabora Ltd"), QStringLiteral("Copyright Red Hat Inc"),
                QStringLiteral("Copyright Stef Walter") },
            QStringLiteral("LGPL-2.1.txt") },
        { QStringLiteral("JavaScriptCore"),
            QStringLiteral("Runs the scripts and tests of requests. https://webkitgtk.org. GNU Library General Public "
                           "License, version 2, and BSD licences."),
            { QStringLiteral("Copyright (C) 1999-2001 Harri Porten <porten@kde.org>"),
                QStringLiteral("Copyright (C) 2001 Peter Kelly <pmk@post.com>"),
                QStringLiteral("Copyright (C) 2003-2022 Apple Inc. All rights reserved.") },
            QStringLiteral("LGPL-2.txt") },
        { QStringLiteral("zlib"),
            QStringLiteral("Compresses the files of .mcpb bundles. https://zlib.net. zlib License."),
            { QStringLiteral("Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler") }, QStringLiteral("zlib.txt") },
        { QStringLiteral("{fmt}"), QStringLiteral("Formats text. https://fmt.dev. MIT License."),
            { QStringLiteral("Copyright (c) 2012 - present, Victor Zverovich") }, QStringLiteral("fmt.txt") },
    };
    return list;
}

QString AcknowledgementsView::notice(const Entry& entry)
{
    // Comes before the file is opened, because a ":/" path is found only once its resource data is
    // registered.
    initShellResources();
    QFile licence(QStringLiteral(":/acknowledgements/") + entry.licence);
    licence.open(QIODevice::ReadOnly);
    return entry.ownership.join('\n') + QStringLiteral("\n\n") + QString::fromUtf8(licence.readAll()).trimmed();
}

AcknowledgementsView::AcknowledgementsView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("acknowledgements"));
    // The width is fixed but the height only has an upper limit, so the sheet can become shorter
    // than its preferred 620 but not narrower than 600.
    setFixedWidth(preferredSize.width());
    setMaximumHeight(preferredSize.height());
    ScreenFittingArea::markScrollsItself(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = plainLabel(QStringLiteral("Acknowledgements"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(scaled(title->font(), 1.55, true));
    title->setContentsMargins(20, 20, 20, 0);
    // Gives assistive technology the role that sighted readers take from the larger bold font; the
    // component names below get the same.
    title->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(title);

    auto* intro = plainLabel(QStringLiteral("Vellumbry is built on these open-source components. Thank you to "
                                            "everyone who makes them."),
        this);
    // A palette role rather than a fixed colour, so the muted text follows a change of the
    // palette.
    intro->setForegroundRole(QPalette::PlaceholderText);
    intro->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(intro);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("entries"));
    // The list takes the width of the viewport, which makes its labels wrap there. That matters
    // because the horizontal scroll bar is off and wider text could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the viewport's width constant, so the text does not wrap anew
    // when the height changes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(18);
    // Made once for all the notices, slightly smaller than the system's fixed-width font: 10
    // points become 9.5.
    const QFont monospaced = scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), 0.95, false);
    for (const Entry& entry : entries()) {
        auto* block = new QWidget(list);
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        auto* name = plainLabel(entry.name, block);
        name->setFont(scaled(name->font(), 1.1, true));
        name->setAccessibleDescription(QStringLiteral("heading"));
        lines->addWidget(name);
        auto* description = plainLabel(entry.description, block);
        description->setForegroundRole(QPalette::PlaceholderText);
        description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(description);
        // Reads the licence while the sheet is being built; entries that share a licence file
        // would each get their own copy of the text.
        auto* text = plainLabel(notice(entry), block);
        text->setObjectName(QStringLiteral("notice"));
        text->setFont(monospaced);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lines->addWidget(text);
        rows->addWidget(block);
    }
    // Takes up spare height, so the blocks keep their own heights instead of being spread apart.
    rows->addStretch(1);
    // Set once the list has its layout and rows, as QScrollArea expects; the scroll area then owns
    // the list.
    scroll->setWidget(list);
    // The only item with a stretch factor, so the list takes the height left over by the title,
    // introduction and footer.
    layout->addWidget(scroll, 1);

    addDoneFooter(layout, dismiss, this);
}

} // namespace vellumbry::app
