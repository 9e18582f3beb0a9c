#pragma once

#include "VindalorList.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vellumbry::app {

// The maker's other apps as a grouped list of link rows, a "See all" row in a direct build,
// and a footer line. Coming on screen asks the list for a refresh.
class VindalorListView : public QWidget {
    Q_OBJECT
public:
    using OpenURL = std::function<void(const QUrl&)>;

    VindalorListView(VindalorList& list, OpenURL openURL, QWidget* parent = nullptr);

    QLabel* footer() const { return footer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();

    VindalorList& list_;
    OpenURL openURL_;
    QWidget* group_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* footer_ = nullptr;
};

} // namespace vellumbry::app
