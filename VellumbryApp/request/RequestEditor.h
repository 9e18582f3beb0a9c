#pragma once

#include "Tabs.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace vellumbry::app {

class RequestBinding;
class TabButton;
class TabStrip;
struct ViewContext;

// The request half of the request screen: the tabs of the request's kind with their counts, and the editor of the
// current tab below them. The current tab is the app's one choice, kept from request to request; a request whose kind
// lacks it shows its first tab and leaves the choice alone. In a read-only collection the tabs still switch, but
// nothing in them edits.
class RequestEditor : public QWidget {
    Q_OBJECT
public:
    RequestEditor(const ViewContext& context, RequestBinding& binding, QWidget* parent = nullptr);

    RequestTab currentTab() const;
    const std::vector<TabButton*>& tabButtons() const { return buttons_; }
    TabStrip* tabStrip() const { return strip_; }
    TabButton* tabButton(RequestTab tab) const;
    // The editor of the current tab.
    QWidget* content() const { return content_; }
    void select(RequestTab tab);

private:
    void refreshTabs();
    void showContent();

    const ViewContext& context_;
    RequestBinding& binding_;
    std::vector<RequestTab> tabs_;
    TabStrip* strip_ = nullptr;
    std::vector<TabButton*> buttons_;
    QWidget* content_ = nullptr;
    RequestTab contentTab_;
};

} // namespace vellumbry::app
