#pragma once

#include <QLabel>

#include <optional>
#include <string>

namespace vellumbry::app {

// The bundle's icon in the window's header: the image stretched to a 48-point square, or the
// "shippingbox" symbol when there is none or it doesn't decode.
class MCPBIconPreview : public QLabel {
    Q_OBJECT
public:
    explicit MCPBIconPreview(QWidget* parent = nullptr);
    void setData(const std::optional<std::string>& data);
    bool showsImage() const { return showsImage_; }

private:
    bool showsImage_ = false;
};

}  // namespace vellumbry::app
