#pragma once

#include <QWidget>

namespace vellumbry::app {

class AppModel;

// The page shown while nothing is selected: what the app is, and every way to a first
// collection. Each button is one call into the model.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int textWidth = 520;

    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace vellumbry::app
