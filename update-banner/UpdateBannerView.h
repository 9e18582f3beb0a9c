#pragma once

#include "UpdateBanner.h"
#include "UpdateBannerTexts.h"
#include "widgets/Accessibility.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vellumbry::app {

// Which of the bar's three messages fits the width: 0 "<app> <version> is available" with
// "You have version <current>." beside it, 1 the first part alone, 2 "Version <version>".
int bannerMessageForm(int available, int fullWidth, int shortWidth);
// The texts of the bar's buttons and their help, by action, in the banner language.
QString bannerButtonTitle(UpdateBannerAction action, UpdateBannerStage stage, const QString& language);
QString bannerButtonShortcutText(UpdateBannerAction action);
QString bannerButtonHint(UpdateBannerAction action, const UpdateBanner::Offer& offer, const QString& language);

class WhatsNewPopover;

// The bar's symbol and its message on one line: the longest of the message's three forms that
// fits the width it gets. The symbol is only drawn: assistive technology reads the message alone.
class BannerMessage : public QWidget {
    Q_OBJECT
public:
    BannerMessage(const UpdateBanner::Offer& offer, const QString& language, QWidget* parent);

    // What is shown at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int form() const;
    QFont primaryFont() const;
    // Where the text starts, after the symbol.
    int textStart() const;

    QIcon symbol_;
    QString available_;
    QString youHave_;
    QString versionOnly_;
};

// The bar across the top of a window: which update is available, and a button per action of
// the offer. Shows nothing while there is no offer. It holds no state but whether its popover is
// open; the user's answer goes to the banner. The window host makes one for every window it puts
// the bar into. It is labelled "Update available" for screen readers; a banner that announces its
// offers has them speak it as it appears: a notification, whose description says what is
// available and where the bar is.
class UpdateBannerView : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    using OpenURL = std::function<void(const QUrl&)>;

    UpdateBannerView(UpdateBanner& banner, OpenURL openURL, QWidget* parent = nullptr);

    void choose(UpdateBannerChoice choice);
    void showWhatsNew();
    WhatsNewPopover* popover() const { return popover_; }
    // The message as shown at the current width.
    QString message() const;

    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QPointer<UpdateBanner> banner_;
    OpenURL openURL_;
    QPointer<QWidget> content_;
    BannerMessage* message_ = nullptr;
    QPushButton* whatsNew_ = nullptr;
    QPointer<WhatsNewPopover> popover_;
};

// The release notes under the What's New button, with the way to the full notes and to
// installing.
class WhatsNewPopover : public QDialog {
    Q_OBJECT
public:
    WhatsNewPopover(const UpdateBanner::Offer& offer, const QString& language, UpdateBannerView::OpenURL openURL,
        std::function<void()> install, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vellumbry::app
