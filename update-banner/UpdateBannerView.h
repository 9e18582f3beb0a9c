#pragma once

#include "UpdateBanner.h"
#include "widgets/Accessibility.h"

#include <QDialog>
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
// The texts of the bar's buttons and their help, by action.
QString bannerButtonTitle(UpdateBannerAction action, UpdateBannerStage stage);
QString bannerButtonShortcutText(UpdateBannerAction action);
QString bannerButtonHint(UpdateBannerAction action, const UpdateBanner::Offer& offer);

class WhatsNewPopover;

// The bar's message on one line: the longest of its three forms that fits the width it gets.
class BannerMessage : public QWidget {
    Q_OBJECT
public:
    BannerMessage(const UpdateBanner::Offer& offer, QWidget* parent);

    // What is shown at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int form() const;
    QFont primaryFont() const;

    QString available_;
    QString youHave_;
    QString versionOnly_;
};

// The bar over the main window's detail area: which update is available, and a button per
// action of the offer. Shows nothing while there is no offer. It holds no state but whether
// its popover is open; the user's answer goes to the banner. Screen readers speak it as it
// appears: a notification whose description says what is available and where the bar is.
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
    WhatsNewPopover(const UpdateBanner::Offer& offer, UpdateBannerView::OpenURL openURL, std::function<void()> install,
        QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vellumbry::app
