#pragma once

#include "DetailPage.h"

#include "widgets/ViewRegistry.h"

#include <QPointer>
#include <QWidget>

#include <string>

class QVBoxLayout;

namespace vellumbry::app {

// The detail column of the main window: the page the sidebar's choice asks for, made by the area
// that owns it. A page is made afresh only when its identity changes.
class DetailView : public QWidget {
    Q_OBJECT
public:
    DetailView(const ViewContext& context, QWidget* parent);

    const DetailPage& page() const { return page_; }
    QWidget* pageWidget() const { return shown_; }
    // Whether the page has room for a request's response on the right of its editor; true for a
    // page without a request.
    bool responseBesideFits() const;

signals:
    // The page changed, or the room it has for the response on the right.
    void responseLayoutChanged();

private:
    void follow();
    void watchWorkspaces();
    QWidget* makePage(const DetailPage& page);
    QObject* requestSplit() const;

    ViewContext context_;
    QVBoxLayout* layout_;
    DetailPage page_;
    std::string identity_;
    QPointer<QWidget> shown_;
};

} // namespace vellumbry::app
