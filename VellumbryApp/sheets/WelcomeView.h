#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace vellumbry::app {

class AppModel;

// The page shown while nothing is selected: what the app is, and every way to a first
// collection. Each button is one call into the model. Its icon is the app's, also when the app
// takes another one while the page shows (the icon theme's, once the window is drawn).
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int textWidth = 520;

    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAppIcon();

    QLabel* icon_ = nullptr;
    QPointer<QWidget> watchedWindow_;
};

} // namespace vellumbry::app
