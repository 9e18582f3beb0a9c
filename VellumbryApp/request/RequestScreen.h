#pragma once

#include "request/URLFocus.h"
#include "widgets/WindowTitleWhileShown.h"

#include <QWidget>

#include <memory>
#include <string>

namespace vellumbry::app {

class ReadOnlyBanner;
class RequestBinding;
class RequestEditor;
class RequestSplit;
class URLBar;
class Workspace;
struct ViewContext;

// The detail page of one request: the read-only banner when the collection is read-only, the URL bar, and the request
// editor with the response side beside or below it. It keeps nothing of the request: everything is read from and
// written to the model through one binding. While on screen it names the request and its collection in the window's
// title.
class RequestScreen : public QWidget {
    Q_OBJECT
public:
    RequestScreen(const ViewContext& context, Workspace& workspace, const std::string& requestID,
        std::shared_ptr<URLFocus> focus, QWidget* parent = nullptr);
    ~RequestScreen() override;

    RequestBinding& binding() const { return *binding_; }
    ReadOnlyBanner* banner() const { return banner_; }
    URLBar* urlBar() const { return urlBar_; }
    RequestEditor* editor() const { return editor_; }
    RequestSplit* split() const { return split_; }
    QWidget* responseSide() const { return response_; }
    // "Request — Collection", or empty for a request that is gone.
    QString title() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showTitle();

    RequestBinding* binding_;
    ReadOnlyBanner* banner_;
    URLBar* urlBar_;
    RequestEditor* editor_;
    QWidget* response_;
    RequestSplit* split_;
    WindowTitleWhileShown titleWhileShown_ { *this };
};

} // namespace vellumbry::app
